// The graphics library over the video memory: driver check, modes, clipped solid, dotted and
// thick lines in copy or XOR mode, and text in the stroked small font or the built-in 8x8 font.
// All of its state is in one struct; nothing here allocates after a font has been loaded.
#include "pc/graphics.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pc/files.h"
#include "pc/fonts.h"
#include "pc/runtime.h"
#include "pc/screen.h"
#include "pc/trace.h"

namespace dravenok {

// The driver image: signature, version 1.0, payload length, payload, 16-bit sum of the payload.
const unsigned char EGAVGA_driver[] = {
    'D', 'K', 'G', 'D', 1, 0, 24, 0,
    'E', 'G', 'A', '/', 'V', 'G', 'A', ' ', '1', '6', '-', 'c', 'o', 'l', 'o', 'u', 'r', ' ', 'd', 'r', 'i', 'v', 'e', 'r',
    0xCE, 0x07,
};

namespace {

constexpr int payload_size = 24;

struct Glyph {
    int left = 0, right = 0;
    std::vector<signed char> points;  // x, y pairs; x == -128 lifts the pen
};

struct StrokedFont {
    int first = 0;
    int cap_line = 0;
    std::vector<Glyph> glyphs;
};

struct Graphics {
    bool registered = false;
    bool on = false;
    std::string path;
    int colour = 15;
    int write_mode = COPY_PUT;
    int style = SOLID_LINE;
    int thickness = NORM_WIDTH;
    int x = 0, y = 0;  // the current position
    int font = DEFAULT_FONT;
    int size = 1;
    StrokedFont stroked;
    bool stroked_loaded = false;  // SMALL_FONT's file was read
};
Graphics g;

// The adapter in the machine, fixed before the program starts.
Adapter adapter = Adapter::vga;

// Where font files are looked for before initgraph's path, fixed before the program starts.
std::vector<std::string> font_dirs;

unsigned read16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Graphics calls before initgraph end the program as the library did.
void require_graphics() {
    if (g.on) return;
    printf("\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n");
    exit(255);
}

void put_pixel(int x, int y, int colour, int mode) {
    uint8_t& p = screen.pixels[static_cast<size_t>(y) * screen.width + x];
    p = static_cast<uint8_t>(mode == XOR_PUT ? (p ^ colour) : colour);
}

// A line's pixels are its points t = 0..n along the major axis (n its length there, d across
// it), the minor coordinate rounded half up: b(t) = b1 + sb m(t), m(t) = floor((2 t d + n) / 2n).
// A thick line adds the neighbours b(t) - 1 and b(t) + 1 across the major axis; the major
// coordinate tells the points apart, so no pixel belongs to two of them and in XOR mode each
// is inverted exactly once. Dotted lines keep the points with t mod 4 < 2, t counted from the
// first end whatever is clipped.
//
// Clipping finds, exactly on integers, the ranges of t whose pixels are on the screen, and the
// line is then drawn without looking at the screen's edges: its cost follows the pixels it
// draws, not its length. The changed rectangle comes from the ends of what is drawn, once per
// line: a line is monotonic in both axes.

// A line in (major, minor) coordinates: its first end, the directions and lengths along both
// axes, the screen's last coordinate on each, and the screen's width.
struct Segment {
    bool x_major;
    long long a1, b1, sa, sb, n, d;
    long long amax, bmax, w;

    long long offset(long long a, long long b) const { return x_major ? b * w + a : a * w + b; }
};

// Adds the box of major lo_a..hi_a and minor lo_b..hi_b to the changed rectangle.
void mark(const Segment& g, long long lo_a, long long hi_a, long long lo_b, long long hi_b) {
    const int a0 = static_cast<int>(lo_a), a1 = static_cast<int>(hi_a) + 1;
    const int b0 = static_cast<int>(lo_b), b1 = static_cast<int>(hi_b) + 1;
    screen.dirty.add(g.x_major ? Rect{a0, b0, a1, b1} : Rect{b0, a0, b1, a1});
}

template <bool Xor>
inline void plot(uint8_t* pixels, long long at, uint8_t colour) {
    if (Xor)
        pixels[at] ^= colour;
    else
        pixels[at] = colour;
}

// Pixels side by side in memory are written a word of eight at a time where the bytes of a word
// are in the order of the pixels; the pixels of a word beside the ones drawn are written back
// as they were.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool words = true;
#else
constexpr bool words = false;
#endif

// The pixels of a word that a span of 0 to 8 pixels from its first covers.
constexpr unsigned long long span_masks[9] = {
    0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, ~0ULL,
};

// The last offset at which a word fits in the video memory.
inline long long last_word() { return static_cast<long long>(screen.pixels.size()) - 8; }

// `pattern` (the colour in every byte) into the pixels of `mask` of the word at `at`.
template <bool Xor>
inline void put_word(uint8_t* pixels, long long at, unsigned long long pattern, unsigned long long mask) {
    unsigned long long v;
    __builtin_memcpy(&v, pixels + at, 8);
    v = Xor ? v ^ (pattern & mask) : (v & ~mask) | (pattern & mask);
    __builtin_memcpy(pixels + at, &v, 8);
}

// `colour` into the `len` pixels from offset `at` on: whole words, then the rest a pixel at a
// time, as a word would pass the end of the video memory there.
template <bool Xor>
void fill(uint8_t* pixels, long long at, long long len, uint8_t colour) {
    if (words)
        for (; len >= 8; at += 8, len -= 8) put_word<Xor>(pixels, at, 0x0101010101010101ULL * colour, ~0ULL);
    for (; len > 0; ++at, --len) plot<Xor>(pixels, at, colour);
}

// A walk through the video memory point by point: `major` and `minor` are the steps along the
// two axes, `across` the step between the pixels across a thick line; the error e (-2n..-1)
// grows by dd = 2d at each point and takes the minor step when it reaches 0.
struct Stroke {
    uint8_t* pixels;
    long long major, minor, across;
    long long dd, den;
    uint8_t colour;
};

// Draws `count` points, the first at offset `at` (for a thick line the offset of its first
// pixel across, b - 1) with error e and dotted phase `phase`; `end` is the offset of the last.
template <bool Xor, bool Dotted, bool Thick>
void walk(const Stroke& s, long long at, long long end, long long count, long long e, unsigned phase) {
    uint8_t* const pixels = s.pixels;
    const long long major = s.major, minor = s.minor, across = s.across, dd = s.dd, den = s.den;
    const uint8_t colour = s.colour;
    if (words && Thick && across == 1 && std::max(at, end) <= last_word()) {
        // Along y the three pixels across are neighbours in memory: one word a point.
        const unsigned long long pattern = 0x0101010101010101ULL * colour;
        for (; count > 0; --count, ++phase) {
            if (!Dotted || (phase & 2) == 0) put_word<Xor>(pixels, at, pattern, span_masks[3]);
            at += major;
            e += dd;
            if (e >= 0) {
                e -= den;
                at += minor;
            }
        }
        return;
    }
    for (; count > 0; --count, ++phase) {
        if (!Dotted || (phase & 2) == 0) {
            plot<Xor>(pixels, at, colour);
            if (Thick) {
                plot<Xor>(pixels, at + across, colour);
                plot<Xor>(pixels, at + 2 * across, colour);
            }
        }
        at += major;
        e += dd;
        if (e >= 0) {
            e -= den;
            at += minor;
        }
    }
}

using Walk = void (*)(const Stroke&, long long, long long, long long, long long, unsigned);

Walk pick_walk(int mode, bool dotted, bool thick) {
    static constexpr Walk walks[2][2][2] = {
        {{walk<false, false, false>, walk<false, false, true>}, {walk<false, true, false>, walk<false, true, true>}},
        {{walk<true, false, false>, walk<true, false, true>}, {walk<true, true, false>, walk<true, true, true>}},
    };
    return walks[mode == XOR_PUT][dotted][thick];
}

// m(t) of a line and the ranges of t where it takes given values, in W: long long while the
// products below fit in it (n up to 2^30), __int128 for longer lines.
template <class W>
struct Minor {
    long long n, d;

    // The first t in 0..n with m(t) >= k; n + 1 when there is none.
    long long first_at_least(long long k) const {
        if (k <= 0) return 0;
        if (k > d) return n + 1;
        // m(t) >= k  <=>  2 t d >= n (2k - 1)
        const W num = static_cast<W>(n) * (2 * static_cast<W>(k) - 1), den = 2 * static_cast<W>(d);
        return static_cast<long long>((num + den - 1) / den);
    }

    // m(t) and the remainder r of 2 t d + n = 2n m(t) + r.
    void at(long long t, long long& m, long long& r) const {
        if (t == 0) {
            m = 0;
            r = n;
            return;
        }
        const W num = 2 * static_cast<W>(t) * d + n, den = 2 * static_cast<W>(n);
        m = static_cast<long long>(num / den);
        r = static_cast<long long>(num % den);
    }
};

// Lines along x up to this length are drawn by rows; their arithmetic fits in a long long.
constexpr long long row_line_limit = 1LL << 21;
// A line on the screen is drawn by rows only when its runs are at least this long on average:
// a row costs about what a few points of a walk do, and whole words pay only on long runs.
constexpr long long row_run_least = 4;

// A solid line along x, drawn by rows. The points of minor coordinate m are the run of t from
// F(m) = ceil(n (2m - 1) / 2d) to F(m + 1) - 1, and the screen row of m holds the runs of m - s
// to m + s (s = 1 for a thick line, else 0): one span, no pixel of it covered twice, written a
// word at a time. The rows are clipped to the screen and the spans to the major range [ta, tz].
//
// F(m) for successive m is a fixed-point sum, X(m) >> 32 with X stepping by K: for a start
// X0 = ceil(2^32 num / 2d), num the numerator of F's first value, and K = ceil(2^32 2n / 2d),
// X errs above 2^32 times the exact quotient by less than 1 + u after u steps, while the
// quotient stays at least 1/2d below the next integer: exact while 2d (1 + u) <= 2^32, which
// n <= 2^21 and at most 483 values (the screen's rows and the 3 beyond) guarantee.
template <bool Xor, bool Thick, bool Forward>
void draw_rows(const Segment& g, uint8_t colour, long long ta, long long tz) {
    constexpr long long spread = Thick ? 1 : 0;
    const Minor<long long> minor{g.n, g.d};
    const long long a1 = g.a1, b1 = g.b1, sa = g.sa, sb = g.sb, n = g.n, d = g.d;
    long long m_lo, m_hi, r;
    minor.at(ta, m_lo, r);
    if (tz == n)
        m_hi = d;
    else
        minor.at(tz, m_hi, r);
    // The minor coordinates whose rows have pixels in the major range and are on the screen.
    m_lo = std::max(m_lo - spread, sb > 0 ? -b1 : b1 - g.bmax);
    m_hi = std::min(m_hi + spread, sb > 0 ? g.bmax - b1 : b1);
    if (m_lo > m_hi) return;

    uint8_t* const pixels = screen.pixels.data();
    const unsigned long long pattern = 0x0101010101010101ULL * colour;
    const long long row_step = sb * g.w;
    long long zero = (b1 + sb * m_lo) * g.w + a1;  // the offset of the row's pixel of t = 0
    // A word from any pixel of a row fits in the video memory, unless the row is its last.
    const bool whole_words = words && std::max(b1 + sb * m_lo, b1 + sb * m_hi) < g.bmax;
    const auto span = [&](long long t0, long long t1) {
        const long long len = t1 - t0 + 1, at = zero + (Forward ? t0 : -t1);
        if (whole_words && len <= 8)
            put_word<Xor>(pixels, at, pattern, span_masks[len]);
        else
            fill<Xor>(pixels, at, len, colour);
    };
    long long first = ta, end = tz;  // the first and last t drawn
    if (d == 0) {
        // Along a row: every row's span is the major range.
        for (long long m = m_lo; m <= m_hi; ++m, zero += row_step) span(ta, tz);
    } else {
        // F(m - s) and F(m + s + 1), 2s + 1 values apart in the same sequence.
        const long long den = 2 * d, num = 2 * n * (m_lo - spread) - n + den - 1;
        long long x;
        if (num > -(1LL << 31) && num < (1LL << 31)) {
            const long long scaled = num * (1LL << 32);  // ceil(scaled / den), division truncating
            x = scaled >= 0 ? (scaled + den - 1) / den : scaled / den;
        } else {
            long long q = num / den, rem = num % den;
            if (rem < 0) {
                rem += den;
                --q;
            }
            x = q * (1LL << 32) + ((rem << 32) + den - 1) / den;
        }
        const long long k = ((n << 32) + d - 1) / d;
        long long y = x + (2 * spread + 1) * k;
        first = std::max(x >> 32, ta);
        for (long long m = m_lo; m <= m_hi; ++m, zero += row_step, x += k, y += k) {
            end = std::min((y >> 32) - 1, tz);
            span(std::max(x >> 32, ta), end);
        }
    }
    mark(g, std::min(a1 + sa * first, a1 + sa * end), std::max(a1 + sa * first, a1 + sa * end),
         std::min(b1 + sb * m_lo, b1 + sb * m_hi), std::max(b1 + sb * m_lo, b1 + sb * m_hi));
}

// Draws the part of a line on the screen point by point.
template <class W>
void draw_clipped(const Segment& g, const Stroke& s, Walk walk, Walk run, bool thick, long long ta, long long tz) {
    const Minor<W> minor{g.n, g.d};
    const long long a1 = g.a1, b1 = g.b1, sa = g.sa, sb = g.sb, n = g.n, d = g.d, bmax = g.bmax;

    // Bands of the centre's minor coordinate b, band j from edge[j] to edge[j + 1] - 1, in each
    // of which the same pixels across the line are on the screen: for a thick line one band of
    // a single row or column on each side of each edge (b = -1, 0, bmax, bmax + 1), where one or
    // two of the three are, and the middle band, where all three are.
    const long long thick_edges[] = {-1, 0, 1, bmax, bmax + 1, bmax + 2};
    const long long thin_edges[] = {0, bmax + 1};
    const long long* const edge = thick ? thick_edges : thin_edges;
    const int bands = thick ? 5 : 1;
    const long long spread = thick ? 1 : 0;
    // start[i]: the first t whose b is at or past edge[i] in the line's direction of b.
    long long start[6];
    for (int i = 0; i <= bands; ++i) start[i] = minor.first_at_least(sb > 0 ? edge[i] - b1 : b1 - edge[i] + 1);

    const Stroke straight{s.pixels, s.major, 0, 0, 0, 1, s.colour};
    long long lo_a = LLONG_MAX, hi_a = LLONG_MIN, lo_b = LLONG_MAX, hi_b = LLONG_MIN;
    for (int j = 0; j < bands; ++j) {
        // Band j's range of t, clipped to the major range.
        const long long first = sb > 0 ? start[j] : start[j + 1], last = (sb > 0 ? start[j + 1] : start[j]) - 1;
        const long long t0 = std::max(first, ta), t1 = std::min(last, tz);
        if (t0 > t1) continue;
        const long long a0 = a1 + sa * t0, az = a1 + sa * t1;
        lo_a = std::min({lo_a, a0, az});
        hi_a = std::max({hi_a, a0, az});
        if (!thick || j == 2) {
            // Every pixel across on the screen: the whole width, with the minor steps.
            long long m0, r0, mz, rz;
            minor.at(t0, m0, r0);
            if (t1 == n)
                mz = d;
            else
                minor.at(t1, mz, rz);
            const long long b0 = b1 + sb * m0, bz = b1 + sb * mz;
            walk(s, g.offset(a0, b0 - spread), g.offset(az, bz - spread), t1 - t0 + 1, r0 - 2 * n,
                 static_cast<unsigned>(t0));
            lo_b = std::min(lo_b, std::min(b0, bz) - spread);
            hi_b = std::max(hi_b, std::max(b0, bz) + spread);
        } else {
            // One row (or column) at an edge: b stays, and only some pixels across are on.
            const long long b = edge[j];
            const long long k0 = std::max(-spread, -b), kz = std::min(spread, bmax - b);
            for (long long k = k0; k <= kz; ++k)
                run(straight, g.offset(a0, b + k), g.offset(az, b + k), t1 - t0 + 1, -1, static_cast<unsigned>(t0));
            lo_b = std::min(lo_b, b + k0);
            hi_b = std::max(hi_b, b + kz);
        }
    }
    if (lo_a <= hi_a) mark(g, lo_a, hi_a, lo_b, hi_b);
}

// A line with a part off the screen, or one drawn by rows. Kept out of line, so that the set-up
// of the common line below stays small.
[[gnu::noinline]] void draw_segment(const Segment& g, const Stroke& s, int mode, bool dotted, bool thick,
                                    bool by_rows) {
    // The range of t whose major coordinate lies on the screen.
    long long ta = g.sa > 0 ? -g.a1 : g.a1 - g.amax, tz = g.sa > 0 ? g.amax - g.a1 : g.a1;
    if (ta < 0) ta = 0;
    if (tz > g.n) tz = g.n;
    if (ta > tz) return;

    if (by_rows) {
        using Rows = void (*)(const Segment&, uint8_t, long long, long long);
        static constexpr Rows rows[2][2][2] = {
            {{draw_rows<false, false, false>, draw_rows<false, false, true>},
             {draw_rows<false, true, false>, draw_rows<false, true, true>}},
            {{draw_rows<true, false, false>, draw_rows<true, false, true>},
             {draw_rows<true, true, false>, draw_rows<true, true, true>}},
        };
        rows[mode == XOR_PUT][thick][g.sa > 0](g, s.colour, ta, tz);
        return;
    }
    const Walk walk = pick_walk(mode, dotted, thick), run = pick_walk(mode, dotted, false);
    if (g.n <= (1LL << 30))
        draw_clipped<long long>(g, s, walk, run, thick, ta, tz);
    else
        draw_clipped<__int128>(g, s, walk, run, thick, ta, tz);
}

void draw_line(long long x1, long long y1, long long x2, long long y2, int colour, int mode, bool dotted, bool thick) {
    const long long w = screen.width, h = screen.height;
    const long long dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
    const bool x_major = dx >= dy;
    const long long n = x_major ? dx : dy, d = x_major ? dy : dx;
    const long long step_x = x2 >= x1 ? 1 : -1, step_y = y2 >= y1 ? w : -w;
    const Stroke s{screen.pixels.data(), x_major ? step_x : step_y, x_major ? step_y : step_x, x_major ? w : 1,
                   2 * d, 2 * n, static_cast<uint8_t>(colour)};
    // Solid lines along x are drawn by rows, a word at a time, with their clipping done per row;
    // but a line on the screen whose runs are short is walked point by point, which is cheaper.
    const bool by_rows = x_major && !dotted && n <= row_line_limit;
    const long long spread = thick ? 1 : 0, sx = x_major ? 0 : spread, sy = x_major ? spread : 0;
    const long long left = std::min(x1, x2) - sx, right = std::max(x1, x2) + sx;
    const long long top = std::min(y1, y2) - sy, bottom = std::max(y1, y2) + sy;
    if (!(by_rows && n >= row_run_least * d) && left >= 0 && right < w && top >= 0 && bottom < h) {
        // All of it on the screen, the most common line by far: nothing to clip, and the
        // changed rectangle is the line's box.
        pick_walk(mode, dotted, thick)(s, (y1 - sy) * w + x1 - sx, (y2 - sy) * w + x2 - sx, n + 1, -n, 0);
        screen.dirty.add(Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right) + 1,
                              static_cast<int>(bottom) + 1});
        return;
    }
    Segment g;
    g.x_major = x_major;
    g.a1 = x_major ? x1 : y1;
    g.b1 = x_major ? y1 : x1;
    g.sa = x_major ? step_x : (y2 >= y1 ? 1 : -1);
    g.sb = x_major ? (y2 >= y1 ? 1 : -1) : step_x;
    g.n = n;
    g.d = d;
    g.amax = (x_major ? w : h) - 1;
    g.bmax = (x_major ? h : w) - 1;
    g.w = w;
    draw_segment(g, s, mode, dotted, thick, by_rows);
}

void draw_styled_line(int x1, int y1, int x2, int y2) {
    draw_line(x1, y1, x2, y2, g.colour, g.write_mode, g.style == DOTTED_LINE, g.thickness == THICK_WIDTH);
}

bool load_stroked_font(const std::string& file, StrokedFont& font) {
    const int fd = open_input(file.c_str());
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        return false;
    }
    std::vector<unsigned char> data;
    unsigned char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && data.size() < (1u << 20)) data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);

    if (data.size() < 8 || std::string(data.begin(), data.begin() + 4) != "DKSF" || data[4] != 1) return false;
    font = StrokedFont{};
    font.first = data[5];
    const int count = data[6];
    font.cap_line = static_cast<signed char>(data[7]);
    if (font.first + count > 256) return false;
    size_t p = 8;
    for (int i = 0; i < count; ++i) {
        if (p + 3 > data.size()) return false;
        Glyph glyph;
        glyph.left = static_cast<signed char>(data[p]);
        glyph.right = static_cast<signed char>(data[p + 1]);
        const size_t bytes = 2u * data[p + 2];
        p += 3;
        if (p + bytes > data.size() || glyph.right < glyph.left) return false;
        glyph.points.assign(data.begin() + static_cast<long>(p), data.begin() + static_cast<long>(p + bytes));
        p += bytes;
        font.glyphs.push_back(std::move(glyph));
    }
    return p == data.size();
}

// Font units to pixels at the current size: size 4 draws 3 units as one pixel.
int scaled(int units) {
    const int num = 2 * units * g.size;
    return num >= 0 ? (num + 12) / 24 : -((-num + 11) / 24);
}

const Glyph* stroked_glyph(unsigned char c) {
    const int i = c - g.stroked.first;
    return i >= 0 && i < static_cast<int>(g.stroked.glyphs.size()) ? &g.stroked.glyphs[static_cast<size_t>(i)] : nullptr;
}

// Draws `text` with its top left at (x, y), keeps it in the video memory's texts and returns
// its width in pixels.
int draw_text(int x, int y, const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    if (g.font == SMALL_FONT && g.stroked_loaded) {
        int top = INT_MAX, bottom = INT_MIN;
        int pen = 0;  // font units from the text's left edge
        for (; *s; ++s) {
            const Glyph* glyph = stroked_glyph(*s);
            if (!glyph) continue;
            bool down = false;
            int px = 0, py = 0;
            for (size_t i = 0; i + 1 < glyph->points.size(); i += 2) {
                if (glyph->points[i] == -128) {
                    down = false;
                    continue;
                }
                const int nx = x + scaled(pen + glyph->points[i] - glyph->left);
                const int ny = y + scaled(glyph->points[i + 1] - g.stroked.cap_line);
                if (down) draw_line(px, py, nx, ny, g.colour, COPY_PUT, false, false);
                top = std::min(top, ny);
                bottom = std::max(bottom, ny + 1);
                px = nx;
                py = ny;
                down = true;
            }
            pen += glyph->right - glyph->left;
        }
        if (top < bottom) screen.add_text(Rect{x, top, x + scaled(pen), bottom}, static_cast<uint8_t>(g.colour), text);
        return scaled(pen);
    }
    const int size = g.font == DEFAULT_FONT ? g.size : 1;
    int width = 0;
    for (; *s; ++s, width += 8 * size) {
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                if (!((font8x8[*s][row] >> (7 - col)) & 1)) continue;
                for (int dy = 0; dy < size; ++dy)
                    for (int dx = 0; dx < size; ++dx) {
                        const long long px = static_cast<long long>(x) + width + col * size + dx;
                        const long long py = static_cast<long long>(y) + row * size + dy;
                        if (px < 0 || py < 0 || px >= screen.width || py >= screen.height) continue;
                        put_pixel(static_cast<int>(px), static_cast<int>(py), g.colour, COPY_PUT);
                        screen.dirty.add(static_cast<int>(px), static_cast<int>(py));
                    }
            }
        }
    }
    if (width > 0) screen.add_text(Rect{x, y, x + width, y + 8 * size}, static_cast<uint8_t>(g.colour), text);
    return width;
}

}  // namespace

int registerbgidriver(const void* driver) {
    const unsigned char* d = static_cast<const unsigned char*>(driver);
    int result = 0;
    if (std::string(d, d + 4) != "DKGD" ) {
        result = grInvalidDriver;
    } else if (d[4] != 1) {
        result = grInvalidVersion;
    } else if (read16(d + 6) != payload_size) {
        result = grInvalidDriver;
    } else {
        unsigned sum = 0;
        for (int i = 0; i < payload_size; ++i) sum += d[8 + i];
        if ((sum & 0xFFFF) != read16(d + 8 + payload_size)) result = grInvalidDriver;
    }
    g.registered = result >= 0;
    if (trace_file) {
        TraceLine t("registerbgidriver");
        t.word(driver == EGAVGA_driver ? "EGAVGA_driver" : "image").arg(Results{}).arg(static_cast<long long>(result));
    }
    return result;
}

const char* grapherrormsg(int code) {
    const char* text;
    switch (code) {
        case grOk: text = "No error"; break;
        case grNoInitGraph: text = "Graphics not initialized (use 'initgraph')"; break;
        case grNotDetected: text = "Graphics hardware not detected"; break;
        case grFileNotFound: text = "Device driver file not found"; break;
        case grInvalidDriver: text = "Invalid device driver file"; break;
        case grInvalidVersion: text = "Invalid file version number"; break;
        default: text = "Unknown graphics error"; break;
    }
    trace("grapherrormsg", code, Results{}, Quoted{text});
    return text;
}

void install_adapter(Adapter a) { adapter = a; }

void set_font_dirs(std::vector<std::string> dirs) { font_dirs = std::move(dirs); }

void initgraph(int16_t* graphdriver, int16_t* graphmode, const char* path) {
    const int asked_driver = *graphdriver, asked_mode = *graphmode;
    const bool registered = g.registered;
    g = Graphics{};
    g.registered = registered;
    if (adapter == Adapter::none) {
        *graphdriver = grNotDetected;
    } else if (!registered) {
        *graphdriver = grFileNotFound;
    } else {
        const bool vga = adapter == Adapter::vga;
        *graphdriver = static_cast<int16_t>(vga ? VGA : EGA);
        *graphmode = static_cast<int16_t>(vga ? VGAHI : EGAHI);
        g.on = true;
        g.path = path;
        screen.mode = Mode::graphics;
        screen.width = max_width;
        screen.height = vga ? 480 : 350;
        screen.pixels.fill(0);
        screen.text_count = 0;
        for (int i = 0; i < 16; ++i) screen.palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        screen.mark_all();
    }
    trace("initgraph", asked_driver, asked_mode, Quoted{path}, Results{}, *graphdriver, *graphmode);
}

void closegraph() {
    trace("closegraph");
    if (!g.on) return;
    g.on = false;
    screen.reset_text();
}

void cleardevice() {
    trace("cleardevice");
    require_graphics();
    // A byte value, so that the fill is one memset: with an int it was a loop, which the
    // sanitizers checked byte by byte.
    std::fill(screen.pixels.begin(), screen.pixels.begin() + screen.width * screen.height, uint8_t{0});
    screen.text_count = 0;
    g.x = g.y = 0;
    screen.mark_all();
}

void setbkcolor(int colour) {
    trace("setbkcolor", colour);
    require_graphics();
    screen.palette[0] = static_cast<uint8_t>(colour & 15);
    screen.mark_all();
}

void setcolor(int colour) {
    trace("setcolor", colour);
    require_graphics();
    g.colour = colour & 15;
}

void setlinestyle(int style, unsigned pattern, int thickness) {
    trace("setlinestyle", style, pattern, thickness);
    require_graphics();
    g.style = style;
    g.thickness = thickness;
}

void setwritemode(int mode) {
    trace("setwritemode", mode);
    require_graphics();
    g.write_mode = mode == XOR_PUT ? XOR_PUT : COPY_PUT;
}

void moveto(int x, int y) {
    trace("moveto", x, y);
    require_graphics();
    g.x = x;
    g.y = y;
}

void lineto(int x, int y) {
    trace("lineto", x, y);
    require_graphics();
    draw_styled_line(g.x, g.y, x, y);
    g.x = x;
    g.y = y;
}

void line(int x1, int y1, int x2, int y2) {
    trace("line", x1, y1, x2, y2);
    require_graphics();
    draw_styled_line(x1, y1, x2, y2);
}

int getmaxx() {
    require_graphics();
    const int v = screen.width - 1;
    trace("getmaxx", Results{}, v);
    return v;
}

int getmaxy() {
    require_graphics();
    const int v = screen.height - 1;
    trace("getmaxy", Results{}, v);
    return v;
}

void settextstyle(int font, int direction, int size) {
    trace("settextstyle", font, direction, size);
    require_graphics();
    g.font = font;
    g.size = size < 1 ? 1 : (size > 10 ? 10 : size);
    if (font == SMALL_FONT) {
        // The first of the font directories whose file loads, else the file in initgraph's path.
        g.stroked_loaded = false;
        for (const std::string& dir : font_dirs)
            if ((g.stroked_loaded = load_stroked_font(dir + "/" + small_font_file, g.stroked))) return;
        const std::string dir = g.path.empty() ? std::string() : g.path + "/";
        g.stroked_loaded = load_stroked_font(dir + small_font_file, g.stroked);
    }
}

void outtext(const char* text) {
    trace("outtext", Quoted{text});
    require_graphics();
    g.x += draw_text(g.x, g.y, text);
}

void outtextxy(int x, int y, const char* text) {
    trace("outtextxy", x, y, Quoted{text});
    require_graphics();
    draw_text(x, y, text);
}

}  // namespace dravenok
