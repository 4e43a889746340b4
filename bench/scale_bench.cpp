// The window's scaling (pictures/scale.h) beside a nearest-neighbour floor, at the window's
// first size on a 1920x1080 screen (1280x960) and full screen at 1920x1080 and 3840x2160: the
// rectangle one rotation key changes, and the whole picture. Program and floor are timed in
// pairs, interleaved, and each row is judged by the median of the pairs' ratios. Prints one
// row each for bench/run.sh (name, figure, budget, verdict, tab-separated); run from the build
// directory, where the start-up finds the small font's file.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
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

// The fastest plain nearest neighbour into the same area, so that the scaling can never come
// out below its floor: each pixel the screen pixel under its centre, through a table of what
// each pixel value shows; a destination row that shows the same screen row as the one above
// copied from it, and one that shows the next screen row copied from it too, with only the
// pixels of the screen columns that differ between the two put anew (the scaling reuses the
// row above the same way; a picture's rows differ in a few pixels, if at all). It mixes
// nothing, where the scaling mixes the rows and columns on its edges at factors that are not
// whole. Graphics mode only.
struct Floor {
    Rect area;
    std::vector<int> columns, rows;
    std::vector<int> starts;  // for each screen column, and its right edge, its first column in the area
    std::array<uint32_t, 16> lut;

    Floor(int view_w, int view_h, int width, int height, const std::array<uint32_t, 16>& colours) : lut(colours) {
        const int w = std::min(width, height * 4 / 3), h = std::min(height, width * 3 / 4);
        area = {(width - w) / 2, (height - h) / 2, (width - w) / 2 + w, (height - h) / 2 + h};
        for (int i = 0; i < w; ++i) columns.push_back((2 * i + 1) * view_w / (2 * w));
        for (int i = 0; i < h; ++i) rows.push_back((2 * i + 1) * view_h / (2 * h));
        for (int j = 0; j <= view_w; ++j) starts.push_back(first_showing(columns, j));
    }

    static int first_showing(const std::vector<int>& v, int x) {
        return static_cast<int>(std::lower_bound(v.begin(), v.end(), x) - v.begin());
    }

    void draw(const Screen& s, const Rect& r, uint32_t* out, ptrdiff_t pitch) {
        const int x0 = starts[static_cast<size_t>(r.x0)], x1 = starts[static_cast<size_t>(r.x1)];
        const int y0 = first_showing(rows, r.y0), y1 = first_showing(rows, r.y1);
        const size_t n = static_cast<size_t>(x1 - x0);
        std::array<uint32_t, 16> shown;
        for (size_t i = 0; i < 16; ++i) shown[i] = lut[static_cast<size_t>(s.colour_of(static_cast<int>(i)))];
        const uint32_t* previous = nullptr;
        const uint8_t* previous_src = nullptr;
        for (int y = y0; y < y1; ++y) {
            uint32_t* dst = out + static_cast<ptrdiff_t>(area.y0 + y) * pitch + area.x0 + x0;
            const uint8_t* src = &s.pixels[static_cast<size_t>(rows[static_cast<size_t>(y)]) * static_cast<size_t>(s.width)];
            if (!previous) {
                for (size_t i = 0; i < n; ++i) dst[i] = shown[src[columns[x0 + i]] & 15];
            } else {
                std::memcpy(dst, previous, n * sizeof *dst);
                if (src != previous_src) {
                    const auto put = [&](int j) {
                        for (int i = starts[static_cast<size_t>(j)]; i < starts[static_cast<size_t>(j) + 1]; ++i) dst[i - x0] = shown[src[j] & 15];
                    };
                    int j = r.x0;
                    for (; j + 8 <= r.x1; j += 8)
                        if (std::memcmp(src + j, previous_src + j, 8))
                            for (int k = j; k < j + 8; ++k)
                                if (src[k] != previous_src[k]) put(k);
                    for (; j < r.x1; ++j)
                        if (src[j] != previous_src[j]) put(j);
                }
            }
            previous = dst;
            previous_src = src;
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
    if (s >= 1e-3) std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
    else std::snprintf(text, sizeof text, "%.1f us", s * 1e6);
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

// Where the factor is whole, the floor must draw what the scaler draws, or it is no floor.
bool floor_draws_the_same() {
    std::array<uint32_t, 16> lut{};
    for (size_t i = 0; i < 16; ++i) lut[i] = pc_colours[i];
    Scaler scaler;
    scaler.lay_out(640, 480, 1280, 960, false, lut);
    Floor floor(640, 480, 1280, 960, lut);
    std::vector<uint32_t> a(1280 * 960), b(1280 * 960);
    scaler.draw(screen, Rect{0, 0, 640, 480}, a.data(), 1280);
    floor.draw(screen, Rect{0, 0, 640, 480}, b.data(), 1280);
    return a == b;
}

}  // namespace
}  // namespace dravenok

int main() {
    using namespace dravenok;
    install_adapter(Adapter::vga);
    vektory();
    spust_grafiku();
    if (!floor_draws_the_same()) {
        std::fprintf(stderr, "scale_bench: the floor draws other pixels than the scaler at 1280x960\n");
        return 1;
    }
    screen.dirty = {};
    otoc3d('z', 10);
    const Rect changed = screen.dirty;
    const Rect whole{0, 0, screen.width, screen.height};
    const std::string pixels = std::to_string((changed.x1 - changed.x0) * (changed.y1 - changed.y0));
    struct Size {
        int w, h;
        const char* where;
    };
    for (const auto& [w, h, where] : {Size{1280, 960, "window"}, Size{1920, 1080, "full screen"},
                                      Size{3840, 2160, "full screen"}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h) + " " + where;
        row("window scaling, the changed rectangle (" + pixels + " px), " + size, changed, w, h);
        row("window scaling, the whole picture, " + size, whole, w, h);
    }
}
