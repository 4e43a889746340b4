// The line rasteriser against the one it replaced, kept below as the reference: the same
// pixels, the same XOR parity and a changed rectangle that is exactly the box of the pixels
// written, for lines with both ends around the screen's edges and corners and for random lines
// with ends anywhere in the int16 range (and some in the int range), in every style, width and
// write mode, at 640x480 and 640x350. The normal run compares a sample; the whole comparison,
// some ten million lines, is a disabled test of a few minutes:
//   build/dravenok_tests --gtest_also_run_disabled_tests --gtest_filter='LineExactness.DISABLED_*'
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "pc/graphics.h"
#include "pc/runtime.h"
#include "pc/screen.h"
#include "support.h"

namespace dravenok {
namespace {

namespace reference {

// The rasteriser as it was before it clipped in both axes: it visits every point whose major
// coordinate is on the screen and checks each of its pixels against the screen's rows or
// columns. Its pixels are the definition the new one is held to. With no pixels it only finds
// their box.
Rect draw_line(uint8_t* pixels, long long w, long long h, long long x1, long long y1, long long x2, long long y2,
               int colour, int mode, bool dotted, bool thick) {
    const bool x_major = (x2 > x1 ? x2 - x1 : x1 - x2) >= (y2 > y1 ? y2 - y1 : y1 - y2);
    const long long a1 = x_major ? x1 : y1, a2 = x_major ? x2 : y2;
    const long long b1 = x_major ? y1 : x1, b2 = x_major ? y2 : x2;
    const long long amax = (x_major ? w : h) - 1, bmax = (x_major ? h : w) - 1;
    const long long sa = a2 >= a1 ? 1 : -1, sb = b2 >= b1 ? 1 : -1;
    const long long n = (a2 - a1) * sa, d = (b2 - b1) * sb;
    const int spread = thick ? 1 : 0;

    long long t0 = sa > 0 ? -a1 : a1 - amax, t1 = sa > 0 ? amax - a1 : a1;
    if (t0 < 0) t0 = 0;
    if (t1 > n) t1 = n;
    if (t0 > t1) return Rect{};

    const long long den = 2 * n;
    long long q = 0, r = 0;
    if (n > 0) {
        const __int128 num = static_cast<__int128>(2 * t0) * d + n;
        q = static_cast<long long>(num / den);
        r = static_cast<long long>(num % den);
    }
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (long long t = t0; t <= t1; ++t) {
        if (!dotted || ((t >> 1) & 1) == 0) {
            const long long a = a1 + sa * t, b = b1 + sb * q;
            for (long long o = b - spread; o <= b + spread; ++o) {
                if (o < 0 || o > bmax) continue;
                const int px = static_cast<int>(x_major ? a : o), py = static_cast<int>(x_major ? o : a);
                if (pixels) {
                    uint8_t& p = pixels[static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)];
                    p = static_cast<uint8_t>(mode == XOR_PUT ? (p ^ colour) : colour);
                }
                left = std::min(left, px);
                right = std::max(right, px);
                top = std::min(top, py);
                bottom = std::max(bottom, py);
            }
        }
        r += 2 * d;
        if (r >= den && n > 0) {
            r -= den;
            ++q;
        }
    }
    return left <= right ? Rect{left, top, right + 1, bottom + 1} : Rect{};
}

}  // namespace reference

struct Ends {
    int x1, y1, x2, y2;
};

struct Variant {
    int style, thickness, mode;
};

const Variant variants[] = {
    {SOLID_LINE, NORM_WIDTH, COPY_PUT},   {SOLID_LINE, NORM_WIDTH, XOR_PUT},   {SOLID_LINE, THICK_WIDTH, COPY_PUT},
    {SOLID_LINE, THICK_WIDTH, XOR_PUT},   {DOTTED_LINE, NORM_WIDTH, COPY_PUT}, {DOTTED_LINE, NORM_WIDTH, XOR_PUT},
    {DOTTED_LINE, THICK_WIDTH, COPY_PUT}, {DOTTED_LINE, THICK_WIDTH, XOR_PUT},
};

// Draws lines with line() and with the reference onto the same background and compares the
// whole screen after each. No background pixel has the line's colour, so every pixel a copy
// writes changes, and every pixel an XOR inverts an odd number of times shows: the compared
// pictures differ wherever the two disagree about a pixel or its parity. The whole video memory
// is compared, at 640x350 its rows below the screen too. The changed rectangle must be the box
// of the pixels of the solid line of the same width, which for a dotted line holds its dots and
// at most two points more at each end.
class Comparison {
  public:
    explicit Comparison(Adapter adapter) {
        test::use_machine(adapter);
        int16_t driver = DETECT, mode = 2;
        registerbgidriver(EGAVGA_driver);
        initgraph(&driver, &mode, "");
        width_ = screen.width;
        height_ = screen.height;
        setcolor(colour);
        background_.resize(screen.pixels.size());
        for (size_t i = 0; i < background_.size(); ++i) {
            const size_t x = i % static_cast<size_t>(width_), y = i / static_cast<size_t>(width_);
            background_[i] = static_cast<uint8_t>(colour ^ (1 + (x * 7 + y * 13) % 15));
        }
        std::copy(background_.begin(), background_.end(), screen.pixels.begin());
        reference_ = background_;
    }

    void use(const Variant& v) {
        variant_ = v;
        setlinestyle(v.style, 0, v.thickness);
        setwritemode(v.mode);
    }

    // Both drawings of one line agree, and the background is back for the next.
    testing::AssertionResult check(const Ends& e) {
        screen.dirty = {};
        line(e.x1, e.y1, e.x2, e.y2);
        const bool thick = variant_.thickness == THICK_WIDTH;
        const Rect dots = reference::draw_line(reference_.data(), width_, height_, e.x1, e.y1, e.x2, e.y2, colour,
                                               variant_.mode, variant_.style == DOTTED_LINE, thick);
        const Rect want = variant_.style == DOTTED_LINE
                              ? reference::draw_line(nullptr, width_, height_, e.x1, e.y1, e.x2, e.y2, colour,
                                                     variant_.mode, false, thick)
                              : dots;
        const size_t size = reference_.size();
        if (std::memcmp(screen.pixels.data(), reference_.data(), size) != 0) {
            size_t i = 0;
            while (screen.pixels[i] == reference_[i]) ++i;
            return failure(e) << "pixel " << i % static_cast<size_t>(width_) << "," << i / static_cast<size_t>(width_)
                              << " is " << int{screen.pixels[i]} << ", the reference has " << int{reference_[i]};
        }
        const Rect got = screen.dirty;
        if (!(got.empty() && want.empty()) &&
            (got.x0 != want.x0 || got.y0 != want.y0 || got.x1 != want.x1 || got.y1 != want.y1))
            return failure(e) << "changed rectangle [" << got.x0 << "," << got.y0 << " " << got.x1 << "," << got.y1
                              << ") instead of the solid line's box [" << want.x0 << "," << want.y0 << " " << want.x1
                              << "," << want.y1 << ")";
        for (int y = want.y0; y < want.y1; ++y) {
            const size_t row = static_cast<size_t>(y * width_);
            std::copy(background_.begin() + static_cast<long>(row + static_cast<size_t>(want.x0)),
                      background_.begin() + static_cast<long>(row + static_cast<size_t>(want.x1)),
                      screen.pixels.begin() + static_cast<long>(row + static_cast<size_t>(want.x0)));
            std::copy(background_.begin() + static_cast<long>(row + static_cast<size_t>(want.x0)),
                      background_.begin() + static_cast<long>(row + static_cast<size_t>(want.x1)),
                      reference_.begin() + static_cast<long>(row + static_cast<size_t>(want.x0)));
        }
        return testing::AssertionSuccess();
    }

    int width() const { return width_; }
    int height() const { return height_; }

  private:
    static constexpr int colour = 9;

    testing::AssertionResult failure(const Ends& e) const {
        return testing::AssertionFailure()
               << width_ << "x" << height_ << " style " << variant_.style << " thickness " << variant_.thickness
               << " mode " << variant_.mode << ", line " << e.x1 << "," << e.y1 << " " << e.x2 << "," << e.y2 << ": ";
    }

    int width_ = 0, height_ = 0;
    Variant variant_{};
    std::vector<uint8_t> background_, reference_;
};

// Coordinates within `reach` of both edges of an axis of `size` pixels, and its middle.
std::vector<int> around_edges(int size, int reach) {
    std::vector<int> v;
    for (int i = -reach; i <= reach; ++i) {
        v.push_back(i);
        v.push_back(size - 1 + i);
    }
    v.push_back(size / 2);
    return v;
}

// Every line between two points of the grid of coordinates around the edges, both ways round,
// in every variant. Stops at the first difference.
void compare_around_edges(Adapter adapter, int reach) {
    Comparison c(adapter);
    const std::vector<int> xs = around_edges(c.width(), reach), ys = around_edges(c.height(), reach);
    std::vector<std::pair<int, int>> points;
    for (int x : xs)
        for (int y : ys) points.emplace_back(x, y);
    for (const Variant& v : variants) {
        c.use(v);
        for (const auto& [x1, y1] : points)
            for (const auto& [x2, y2] : points) ASSERT_TRUE(c.check({x1, y1, x2, y2}));
    }
}

// `count` seeded random lines in each variant, their ends of these kinds: uniform in the int16
// range, within a few screens, on or next to the screen, anywhere in the int range; and every
// tenth line through a point of the screen with its ends up to 2^23 away, lengths across the
// one up to which lines are drawn by rows.
void compare_random(Adapter adapter, unsigned seed, long long count) {
    enum Kind { int16, screens, near, any, through };
    static const Kind pairs[][2] = {
        {int16, int16}, {screens, screens}, {near, near}, {near, int16}, {near, screens},
        {near, any},    {any, any},         {int16, any}, {near, near},  {through, through},
    };
    Comparison c(adapter);
    std::mt19937_64 random(seed);
    const auto uniform = [&](long long lo, long long hi) {
        return static_cast<int>(std::uniform_int_distribution<long long>(lo, hi)(random));
    };
    const auto end = [&](Kind kind, bool x) {
        const int size = x ? c.width() : c.height();
        switch (kind) {
            case int16: return uniform(INT16_MIN, INT16_MAX);
            case screens: return uniform(-2 * size, 3 * size);
            case near: return uniform(-3, size + 2);
            case any: return uniform(INT_MIN, INT_MAX);
            case through: break;
        }
        return 0;
    };
    for (const Variant& v : variants) {
        c.use(v);
        for (long long i = 0; i < count; ++i) {
            const Kind* pair = pairs[i % 10];
            if (pair[0] == through) {
                const int px = uniform(0, c.width() - 1), py = uniform(0, c.height() - 1);
                const int reach = 1 << uniform(10, 23), vx = uniform(-reach, reach), vy = uniform(-reach, reach);
                const int back = uniform(1, 8);
                ASSERT_TRUE(c.check({px + vx, py + vy, px - vx / 8 * back, py - vy / 8 * back}));
                continue;
            }
            ASSERT_TRUE(c.check({end(pair[0], true), end(pair[0], false), end(pair[1], true), end(pair[1], false)}));
        }
    }
}

TEST(LineExactness, AroundTheEdges) {
    compare_around_edges(Adapter::vga, 1);
    compare_around_edges(Adapter::ega, 1);
}

// Lines millions of pixels long across the screen, whose rows 32 fraction bits place exactly
// only up to a length of about 2^22: the exhaustive comparison found them when lines along x
// up to 2^26 long were drawn by rows.
TEST(LineExactness, LinesMillionsLongAcrossTheScreen) {
    const Ends lines[] = {{-3492637, 3272630, 3493641, -3272491}, {-7269755, -7133004, 7270999, 7133559}};
    for (Adapter adapter : {Adapter::vga, Adapter::ega}) {
        Comparison c(adapter);
        for (const Variant& v : variants) {
            c.use(v);
            for (const Ends& e : lines) {
                ASSERT_TRUE(c.check(e));
                ASSERT_TRUE(c.check({e.x2, e.y2, e.x1, e.y1}));
            }
        }
    }
}

TEST(LineExactness, RandomLines) {
    compare_random(Adapter::vga, 1, 500);
    compare_random(Adapter::ega, 2, 500);
}

// The whole comparison, about two minutes: 2.1 million lines around the edges (every pair of
// 361 points, 8 variants, 2 screens) and 8 million random ones.
TEST(LineExactness, DISABLED_Exhaustive) {
    for (Adapter adapter : {Adapter::vga, Adapter::ega}) {
        compare_around_edges(adapter, 4);
        compare_random(adapter, adapter == Adapter::vga ? 11u : 12u, 500000);
    }
}

}  // namespace
}  // namespace dravenok
