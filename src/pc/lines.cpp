// The graphics library's line drawer: clipped solid, dotted and thick lines in copy or XOR
// mode, written straight into the video memory a pixel or a word at a time. It knows the
// library's settings only as the values passed with each line; the library keeps them.
#include "pc/lines.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "pc/graphics.h"

namespace dravenok {

namespace {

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
// axes, the screen's last coordinate on each, the screen's width, and the screen.
struct Segment {
    bool x_major;
    long long a1, b1, sa, sb, n, d;
    long long amax, bmax, w;
    Screen* target;

    long long offset(long long a, long long b) const { return x_major ? b * w + a : a * w + b; }
};

// Adds the box of major lo_a..hi_a and minor lo_b..hi_b to the changed rectangle.
void mark(const Segment& seg, long long lo_a, long long hi_a, long long lo_b, long long hi_b) {
    const int a0 = static_cast<int>(lo_a), a1 = static_cast<int>(hi_a) + 1;
    const int b0 = static_cast<int>(lo_b), b1 = static_cast<int>(hi_b) + 1;
    seg.target->dirty.add(seg.x_major ? Rect{a0, b0, a1, b1} : Rect{b0, a0, b1, a1});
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
constexpr long long last_word = static_cast<long long>(sizeof(Screen::pixels)) - 8;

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
    if (words && Thick && across == 1 && std::max(at, end) <= last_word) {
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
void draw_rows(const Segment& seg, uint8_t colour, long long ta, long long tz) {
    constexpr long long spread = Thick ? 1 : 0;
    const Minor<long long> minor{seg.n, seg.d};
    const long long a1 = seg.a1, b1 = seg.b1, sa = seg.sa, sb = seg.sb, n = seg.n, d = seg.d;
    long long m_lo, m_hi, r;
    minor.at(ta, m_lo, r);
    if (tz == n)
        m_hi = d;
    else
        minor.at(tz, m_hi, r);
    // The minor coordinates whose rows have pixels in the major range and are on the screen.
    m_lo = std::max(m_lo - spread, sb > 0 ? -b1 : b1 - seg.bmax);
    m_hi = std::min(m_hi + spread, sb > 0 ? seg.bmax - b1 : b1);
    if (m_lo > m_hi) return;

    uint8_t* const pixels = seg.target->pixels.data();
    const unsigned long long pattern = 0x0101010101010101ULL * colour;
    const long long row_step = sb * seg.w;
    long long zero = (b1 + sb * m_lo) * seg.w + a1;  // the offset of the row's pixel of t = 0
    // A word from any pixel of a row fits in the video memory, unless the row is its last.
    const bool whole_words = words && std::max(b1 + sb * m_lo, b1 + sb * m_hi) < seg.bmax;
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
    mark(seg, std::min(a1 + sa * first, a1 + sa * end), std::max(a1 + sa * first, a1 + sa * end),
         std::min(b1 + sb * m_lo, b1 + sb * m_hi), std::max(b1 + sb * m_lo, b1 + sb * m_hi));
}

// Draws the part of a line on the screen point by point.
template <class W>
void draw_clipped(const Segment& seg, const Stroke& s, Walk walk, Walk run, bool thick, long long ta, long long tz) {
    const Minor<W> minor{seg.n, seg.d};
    const long long a1 = seg.a1, b1 = seg.b1, sa = seg.sa, sb = seg.sb, n = seg.n, d = seg.d, bmax = seg.bmax;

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
            walk(s, seg.offset(a0, b0 - spread), seg.offset(az, bz - spread), t1 - t0 + 1, r0 - 2 * n,
                 static_cast<unsigned>(t0));
            lo_b = std::min(lo_b, std::min(b0, bz) - spread);
            hi_b = std::max(hi_b, std::max(b0, bz) + spread);
        } else {
            // One row (or column) at an edge: b stays, and only some pixels across are on.
            const long long b = edge[j];
            const long long k0 = std::max(-spread, -b), kz = std::min(spread, bmax - b);
            for (long long k = k0; k <= kz; ++k)
                run(straight, seg.offset(a0, b + k), seg.offset(az, b + k), t1 - t0 + 1, -1, static_cast<unsigned>(t0));
            lo_b = std::min(lo_b, b + k0);
            hi_b = std::max(hi_b, b + kz);
        }
    }
    if (lo_a <= hi_a) mark(seg, lo_a, hi_a, lo_b, hi_b);
}

// A line with a part off the screen, or one drawn by rows. Kept out of line, so that the set-up
// of the common line below stays small.
[[gnu::noinline]] void draw_segment(const Segment& seg, const Stroke& s, int mode, bool dotted, bool thick,
                                    bool by_rows) {
    // The range of t whose major coordinate lies on the screen.
    long long ta = seg.sa > 0 ? -seg.a1 : seg.a1 - seg.amax, tz = seg.sa > 0 ? seg.amax - seg.a1 : seg.a1;
    if (ta < 0) ta = 0;
    if (tz > seg.n) tz = seg.n;
    if (ta > tz) return;

    if (by_rows) {
        using Rows = void (*)(const Segment&, uint8_t, long long, long long);
        static constexpr Rows rows[2][2][2] = {
            {{draw_rows<false, false, false>, draw_rows<false, false, true>},
             {draw_rows<false, true, false>, draw_rows<false, true, true>}},
            {{draw_rows<true, false, false>, draw_rows<true, false, true>},
             {draw_rows<true, true, false>, draw_rows<true, true, true>}},
        };
        rows[mode == XOR_PUT][thick][seg.sa > 0](seg, s.colour, ta, tz);
        return;
    }
    const Walk walk = pick_walk(mode, dotted, thick), run = pick_walk(mode, dotted, false);
    if (seg.n <= (1LL << 30))
        draw_clipped<long long>(seg, s, walk, run, thick, ta, tz);
    else
        draw_clipped<__int128>(seg, s, walk, run, thick, ta, tz);
}

}  // namespace

void draw_line(Screen& target, long long x1, long long y1, long long x2, long long y2, int colour, int mode, int style,
               int thickness) {
    const bool dotted = style == DOTTED_LINE, thick = thickness == THICK_WIDTH;
    const long long w = target.width, h = target.height;
    const long long dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
    const bool x_major = dx >= dy;
    const long long n = x_major ? dx : dy, d = x_major ? dy : dx;
    const long long step_x = x2 >= x1 ? 1 : -1, step_y = y2 >= y1 ? w : -w;
    const Stroke s{target.pixels.data(),
                   x_major ? step_x : step_y,
                   x_major ? step_y : step_x,
                   x_major ? w : 1,
                   2 * d,
                   2 * n,
                   static_cast<uint8_t>(colour)};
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
        target.dirty.add(Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right) + 1,
                              static_cast<int>(bottom) + 1});
        return;
    }
    Segment seg;
    seg.x_major = x_major;
    seg.a1 = x_major ? x1 : y1;
    seg.b1 = x_major ? y1 : x1;
    seg.sa = x_major ? step_x : (y2 >= y1 ? 1 : -1);
    seg.sb = x_major ? (y2 >= y1 ? 1 : -1) : step_x;
    seg.n = n;
    seg.d = d;
    seg.amax = (x_major ? w : h) - 1;
    seg.bmax = (x_major ? h : w) - 1;
    seg.w = w;
    seg.target = &target;
    draw_segment(seg, s, mode, dotted, thick, by_rows);
}

}  // namespace dravenok
