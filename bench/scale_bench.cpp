// The window's scaling (pictures/scale.h) beside a floor that draws the same filter, in
// windows of 960x720 (x1.5) and 1280x960 (x2, the first size on a 1920x1080 screen) and full
// screen at 1920x1080 (x2.25) and 3840x2160 (x4.5): the rectangle one rotation key changes, and
// the whole picture. The floor is checked first to draw the same pixels at every size, the
// picture and then the rectangle. Program and floor are timed in pairs, interleaved, and each
// row is judged by the median of the pairs' ratios. Prints one row each for bench/run.sh (name,
// figure, budget, verdict, tab-separated); run from the build directory, where the start-up
// finds the small font's file.
#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/graphics.h"
#include "pc/runtime.h"
#include "pictures/scale.h"
#include "program/geometry.h"
#include "program/startup.h"

namespace dravenok {
namespace {

constexpr double budget = 1.5;  // times the floor

// The floor: the same filter, drawn as plainly and fast as it can be. Along each axis, the
// picture is enlarged by the smallest whole factor that reaches the area (nearest neighbour)
// and shrunk to it by one linear step: each window pixel lies between two enlarged pixels, at
// a weight of the second in 256ths, and mixes two screen pixels only where those two come from
// two. Each screen row the drawing needs is scaled across into a line, as a copy of the line
// above with only the window columns showing a screen column whose pixel differs from the row
// above's made anew; each window row is a copy of its line, or where it lies between two
// lines their mix (a copy where the two are the same pixel). Graphics mode only.
struct Floor {
    // One axis of `length` window pixels showing `pixels` screen pixels.
    struct Axis {
        std::vector<int> a, b, w;          // each window pixel's two screen pixels and the weight of b
        std::vector<int> from, to;         // each screen pixel's window pixels [from, to)
        std::vector<int> lowest, highest;  // each window pixel's lowest and highest screen pixel it shows
        std::vector<int> alone;            // each screen pixel's first window pixel showing it alone, or -1
        std::vector<int> alone_to;  // and the end of those, its window pixels [alone, alone_to) (both `to` if none)

        Axis(int pixels, int length) {
            const long factor = std::max(1, (length + pixels - 1) / pixels), big = pixels * factor, twice = 2L * length;
            for (long i = 0; i < length; ++i) {
                // Where the centre of window pixel i falls among the enlarged pixels' centres.
                const long c = std::max(0L, (2 * i + 1) * big - length), k = c / twice;
                const int p = static_cast<int>(k / factor), q = static_cast<int>(std::min(k + 1, big - 1) / factor);
                a.push_back(p);
                b.push_back(q);
                w.push_back(p == q ? 0 : static_cast<int>((c % twice * 256 + length) / twice));
                lowest.push_back(w.back() == 256 ? q : p);
                highest.push_back(w.back() == 0 ? p : q);
            }
            alone.assign(static_cast<size_t>(pixels), -1);
            for (int i = length - 1; i >= 0; --i)
                if (lowest[static_cast<size_t>(i)] == highest[static_cast<size_t>(i)])
                    alone[static_cast<size_t>(lowest[static_cast<size_t>(i)])] = i;
            for (int j = 0; j < pixels; ++j) {
                int lo, hi;
                cover(j, j + 1, lo, hi);
                from.push_back(lo);
                to.push_back(hi);
                int end = alone[static_cast<size_t>(j)] < 0 ? hi : alone[static_cast<size_t>(j)];
                while (end < hi && lowest[static_cast<size_t>(end)] == highest[static_cast<size_t>(end)]) ++end;
                alone_to.push_back(end);
            }
        }
        // The window pixels [lo, hi) that show anything of the screen pixels [x0, x1).
        void cover(int x0, int x1, int& lo, int& hi) const {
            lo = static_cast<int>(std::lower_bound(highest.begin(), highest.end(), x0) - highest.begin());
            hi = static_cast<int>(std::lower_bound(lowest.begin(), lowest.end(), x1) - lowest.begin());
        }
    };

    // Each byte of p and q mixed as (p * (256 - w) + q * w) / 256, rounded down; two bytes at a
    // time, apart in a 64-bit word.
    static uint32_t mix(uint32_t p, uint32_t q, int w) {
        const auto spread = [](uint32_t v) { return (v & 0x00FF00FFull) | (v & 0xFF00FF00ull) << 24; };
        const uint64_t m = (spread(p) * static_cast<uint64_t>(256 - w) + spread(q) * static_cast<uint64_t>(w)) >> 8;
        return static_cast<uint32_t>((m & 0x00FF00FFull) | (m >> 24 & 0xFF00FF00ull));
    }

    Rect area;
    Axis across, down;
    std::array<uint32_t, 16> lut;
    std::vector<uint32_t> lines[2];
    std::vector<int> changes;  // the screen columns where the last line made differs from the one before

    static Rect area_of(int width, int height) {
        const int w = std::min(width, height * 4 / 3), h = std::min(height, width * 3 / 4);
        return {(width - w) / 2, (height - h) / 2, (width - w) / 2 + w, (height - h) / 2 + h};
    }

    Floor(int view_w, int view_h, int width, int height, const std::array<uint32_t, 16>& colours)
        : area(area_of(width, height)),
          across(view_w, area.x1 - area.x0),
          down(view_h, area.y1 - area.y0),
          lut(colours) {
        for (auto& l : lines) l.resize(static_cast<size_t>(area.x1 - area.x0));
        changes.resize(static_cast<size_t>(view_w));
    }

    void draw(const Screen& s, const Rect& r, uint32_t* out, ptrdiff_t pitch) {
        int x0, x1, y0, y1;
        across.cover(r.x0, r.x1, x0, x1);
        down.cover(r.y0, r.y1, y0, y1);
        if (x0 >= x1 || y0 >= y1) return;
        std::array<uint32_t, 16> shown;
        for (size_t i = 0; i < 16; ++i) shown[i] = lut[static_cast<size_t>(s.colour_of(static_cast<int>(i)))];
        const size_t n = static_cast<size_t>(x1 - x0);
        const int j0 = across.a[static_cast<size_t>(x0)], j1 = across.b[static_cast<size_t>(x1) - 1] + 1;
        const int *a = across.a.data(), *b = across.b.data(), *w = across.w.data();
        const auto pixel = [&](const uint8_t* src, int i) {
            const int u = src[a[i]] & 15, v = src[b[i]] & 15;
            return u == v ? shown[static_cast<size_t>(u)]
                          : mix(shown[static_cast<size_t>(u)], shown[static_cast<size_t>(v)], w[i]);
        };
        // Screen row k's line, made in the first window row that shows it alone where the drawing
        // has that row, else in lines[k % 2]; from row k - 1's where that is made.
        uint32_t* at[2] = {};
        const auto row_at = [&](int y) { return out + static_cast<ptrdiff_t>(area.y0 + y) * pitch + area.x0 + x0; };
        int made = -1;
        size_t count = 0;  // of changes
        const auto make = [&](int k) {
            const uint8_t* src = &s.pixels[static_cast<size_t>(k) * static_cast<size_t>(s.width)];
            const int y = down.alone[static_cast<size_t>(k)];
            uint32_t* __restrict line = (y >= y0 && y < y1 ? row_at(y) : lines[k % 2].data()) - x0;
            if (made < 0) {
                for (int i = x0; i < x1; ++i) line[i] = pixel(src, i);
            } else {
                const uint8_t* above = src - s.width;
                std::memcpy(line + x0, at[(k - 1) % 2], n * sizeof *line);
                count = 0;
                int j = j0;
                for (; j + 8 <= j1; j += 8) {
                    // Eight columns at once; each byte that differs, lowest first (little endian).
                    uint64_t here, there;
                    std::memcpy(&here, src + j, 8);
                    std::memcpy(&there, above + j, 8);
                    for (uint64_t d = here ^ there; d;) {
                        const int byte = std::countr_zero(d) / 8;
                        changes[count++] = j + byte;
                        d &= ~(uint64_t{0xFF} << 8 * byte);
                    }
                }
                for (; j < j1; ++j)
                    if (src[j] != above[j]) changes[count++] = j;
                // A changed column's pixels: those showing it alone its colour, the others mixed anew.
                for (size_t c = 0; c < count; ++c) {
                    const size_t m = static_cast<size_t>(changes[c]);
                    const int lo = across.alone[m] < 0 ? across.to[m] : across.alone[m], hi = across.alone_to[m];
                    for (int i = std::max(across.from[m], x0), e = std::min(lo, x1); i < e; ++i)
                        line[i] = pixel(src, i);
                    const uint32_t v = shown[src[m] & 15];
                    for (int i = std::max(lo, x0), e = std::min(hi, x1); i < e; ++i) line[i] = v;
                    for (int i = std::max(hi, x0), e = std::min(across.to[m], x1); i < e; ++i) line[i] = pixel(src, i);
                }
            }
            at[k % 2] = line + x0;
            made = k;
        };
        for (int y = y0; y < y1; ++y) {
            const int ka = down.a[static_cast<size_t>(y)], kb = down.b[static_cast<size_t>(y)],
                      wy = down.w[static_cast<size_t>(y)];
            while (made < kb) make(made < 0 ? ka : made + 1);
            uint32_t* __restrict dst = row_at(y);
            const uint32_t *p = at[ka % 2], *q = at[kb % 2];
            if (wy == 0 || wy == 256) {
                if (const uint32_t* line = wy ? q : p; line != dst) std::memcpy(dst, line, n * sizeof *dst);
            } else {
                // Line kb was made from line ka: they differ only in the pixels showing its changes.
                std::memcpy(dst, p, n * sizeof *dst);
                for (size_t c = 0; c < count; ++c) {
                    const size_t j = static_cast<size_t>(changes[c]);
                    for (int i = std::max(across.from[j], x0), e = std::min(across.to[j], x1); i < e; ++i)
                        dst[i - x0] = mix(p[i - x0], q[i - x0], wy);
                }
            }
        }
    }
};

using Clock = std::chrono::steady_clock;

template <class Draw>
double seconds(int calls, Draw draw) {
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i) draw();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

std::string format_time(double s) {
    char text[32];
    if (s >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", s * 1e6);
    return text;
}

// One row: the scaler and the floor drawing `r` of the screen into a `width` x `height`
// window, in pairs (which goes first alternates), about half a second of them.
void row(const std::string& name, const Rect& r, int width, int height) {
    std::array<uint32_t, 16> lut{};
    for (size_t i = 0; i < 16; ++i) lut[i] = pc_colours[i] | 0xFF000000u;
    Scaler scaler;
    scaler.lay_out(screen.view_width(), screen.view_height(), width, height, false, lut);
    Floor floor(screen.view_width(), screen.view_height(), width, height, lut);
    std::vector<uint32_t> window(static_cast<size_t>(width) * height);
    const auto program = [&] { scaler.draw(screen, r, window.data(), width); };
    const auto plain = [&] { floor.draw(screen, r, window.data(), width); };
    // Enough calls to a measurement for a tenth of a millisecond or more.
    const double once = std::max(seconds(3, program), seconds(3, plain)) / 3;
    const int calls = std::max(1, static_cast<int>(1e-4 / once));
    const int pairs = std::clamp(static_cast<int>(0.5 / (2 * calls * once)), 31, 1001);
    std::vector<double> ratios, times, floors;
    for (int i = 0; i < pairs; ++i) {
        double a, b;
        if (i % 2) {
            b = seconds(calls, plain);
            a = seconds(calls, program);
        } else {
            a = seconds(calls, program);
            b = seconds(calls, plain);
        }
        ratios.push_back(a / b);
        times.push_back(a / calls);
        floors.push_back(b / calls);
    }
    const double ratio = percentile(ratios, 0.5);
    char figure[160];
    std::snprintf(figure, sizeof figure, "%s, floor %s: %.2fx (10-90%%: %.2f-%.2f, %d pairs)",
                  format_time(percentile(times, 0.5)).c_str(), format_time(percentile(floors, 0.5)).c_str(), ratio,
                  percentile(ratios, 0.1), percentile(ratios, 0.9), pairs);
    std::printf("%s\t%s\t%.1f x floor\t%s\n", name.c_str(), figure, budget, ratio <= budget ? "within" : "over");
    std::fflush(stdout);
}

// The scaler and the floor drawing into windows of their own at one size: the floor must draw
// what the scaler draws, or it is no floor.
struct Both {
    int width, height;
    Scaler scaler;
    Floor floor;
    std::vector<uint32_t> by_scaler, by_floor;

    Both(int w, int h, const std::array<uint32_t, 16>& lut)
        : width(w),
          height(h),
          floor(screen.view_width(), screen.view_height(), w, h, lut),
          by_scaler(static_cast<size_t>(w) * h),
          by_floor(static_cast<size_t>(w) * h) {
        scaler.lay_out(screen.view_width(), screen.view_height(), w, h, false, lut);
    }
    bool draw_the_same(const Rect& r) {
        scaler.draw(screen, r, by_scaler.data(), width);
        floor.draw(screen, r, by_floor.data(), width);
        return by_scaler == by_floor;
    }
};

}  // namespace
}  // namespace dravenok

int main() {
    using namespace dravenok;
    install_adapter(Adapter::vga);
    vektory();
    spust_grafiku();
    std::array<uint32_t, 16> lut{};
    for (size_t i = 0; i < 16; ++i) lut[i] = pc_colours[i] | 0xFF000000u;
    struct Size {
        int w, h;
        const char* where;
    };
    const Size sizes[] = {
        {960, 720, "window"}, {1280, 960, "window"}, {1920, 1080, "full screen"}, {3840, 2160, "full screen"}};
    // The picture as it starts, then the rectangle one rotation key changes, at every size.
    std::vector<std::unique_ptr<Both>> both;
    const Rect whole{0, 0, screen.width, screen.height};
    for (const Size& s : sizes) both.push_back(std::make_unique<Both>(s.w, s.h, lut));
    bool same = true;
    for (auto& b : both) same &= b->draw_the_same(whole);
    screen.dirty = {};
    otoc3d('z', 10);
    const Rect changed = screen.dirty;
    for (auto& b : both) same &= b->draw_the_same(changed);
    if (!same) {
        std::fprintf(stderr, "scale_bench: the floor draws other pixels than the scaler\n");
        return 1;
    }
    both.clear();
    const std::string pixels = std::to_string((changed.x1 - changed.x0) * (changed.y1 - changed.y0));
    for (const auto& [w, h, where] : sizes) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h) + " " + where;
        row("window scaling, the changed rectangle (" + pixels + " px), " + size, changed, w, h);
        row("window scaling, the whole picture, " + size, whole, w, h);
    }
}
