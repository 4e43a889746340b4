// Benchmarks of one command in memory: a transform (erase, change, redraw) on the picture as
// it starts at 640x480, the rotation key on the first cube and on a cube scaled far past the
// screen each beside its floor, and converting the video memory to 32-bit pixels one to one (the
// web page's frame; the window's scaling is scale_bench.cpp's): the rectangle one command
// changed, and the whole screen.
// Run from the build directory, so that the start-up finds the small font's file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "program/startup.h"
#include "program/geometry.h"
#include "program/numbers.h"
#include "pictures/render.h"
#include "pc/graphics.h"
#include "pc/runtime.h"

namespace dravenok {
namespace {

struct Model {
    float vertices[8][3];
};

// The picture as Enter on the help screen leaves it: default settings, the cube as it starts.
void start_picture() {
    static const Model initial = [] {
        Model m;
        std::memcpy(m.vertices, matvrch, sizeof m.vertices);
        return m;
    }();
    std::memcpy(matvrch, initial.vertices, sizeof matvrch);
    install_adapter(Adapter::vga);
    vektory();
    spust_grafiku();
    screen.dirty = {};
}

// The 16 colours as opaque RGBA8888 pixels.
std::array<uint32_t, 16> rgba_colours() {
    std::array<uint32_t, 16> lut{};
    for (size_t i = 0; i < 16; ++i) lut[i] = pc_colours[i] << 8 | 0xFF;
    return lut;
}

// `command(odd)` is one command; the odd steps undo the even ones where the command would
// otherwise carry the cube off the screen or out of the float range.
template <class Command>
void BM_command(benchmark::State& state, Command command) {
    start_picture();
    bool odd = false;
    for (auto _ : state) {
        command(odd);
        odd = !odd;
    }
}
BENCHMARK_CAPTURE(BM_command, rotate_z, [](bool) { otoc3d('z', 10); });
BENCHMARK_CAPTURE(BM_command, move_x, [](bool odd) { posun3d(0, odd ? -10.0f : 10.0f); });
BENCHMARK_CAPTURE(BM_command, scale, [](bool odd) { zvec3d(odd ? 1 / 1.1f : 1.1f); });

using Line = std::array<int, 4>;  // x1, y1, x2, y2

// The offsets of the pixels `draw` writes for each of `lines` alone onto the blank `pixels`,
// line after line (a pixel two lines share counts for each).
template <class Draw>
std::vector<uint32_t> offsets_of_each(const std::vector<Line>& lines, std::span<uint8_t> pixels, Draw draw) {
    std::vector<uint32_t> offsets;
    for (const Line& l : lines) {
        std::fill(pixels.begin(), pixels.end(), 0);
        draw(l);
        for (uint32_t p = 0; p < pixels.size(); ++p)
            if (pixels[p]) offsets.push_back(p);
    }
    return offsets;
}

// The rotation key (z, 10 degrees) on the cube as it starts, or after `scale_keys` presses of
// the scale key (1.1 each: 60 take the cube some 300 times its size, far past the screen).
// The cube is put back after each key, so every key erases the same picture and draws the
// same new one, and the screen flips between two states.
struct KeyScene {
    Model cube;

    explicit KeyScene(int scale_keys) {
        start_picture();
        for (int i = 0; i < scale_keys; ++i) zvec3d(zvetseni);
        std::memcpy(cube.vertices, matvrch, sizeof cube.vertices);
    }
    void key() const { otoc3d('z', 10); }
    void put_back() const { std::memcpy(matvrch, cube.vertices, sizeof matvrch); }

    // The 24 lines one key draws: the 12 edges before it and the 12 after.
    std::vector<Line> lines() const {
        int16_t ends[2][8][2];
        for (int i = 0; i < 8; ++i) p3to2d(matvrch[i][0], matvrch[i][1], matvrch[i][2], &ends[0][i][0], &ends[0][i][1]);
        key();
        for (int i = 0; i < 8; ++i) p3to2d(matvrch[i][0], matvrch[i][1], matvrch[i][2], &ends[1][i][0], &ends[1][i][1]);
        put_back();
        std::vector<Line> result;
        for (const auto& e : ends)
            for (int i = 0; i < 8; ++i)
                for (int j = i; j < 8; ++j)
                    if (matsous[i][j] != 0) result.push_back({e[i][0], e[i][1], e[j][0], e[j][1]});
        return result;
    }

    // The offsets of the pixels one key writes: each of its 24 lines drawn alone in the
    // picture's line style onto a blank screen (no line covers a pixel twice).
    std::vector<uint32_t> written_pixels() const {
        const std::vector<Line> drawn = lines();
        const std::vector<uint8_t> saved(screen.pixels.begin(), screen.pixels.end());
        const std::vector<uint32_t> offsets =
            offsets_of_each(drawn, screen.pixels, [](const Line& l) { line(l[0], l[1], l[2], l[3]); });
        std::copy(saved.begin(), saved.end(), screen.pixels.begin());
        return offsets;
    }
};

// The sines and cosines a rotation key takes: of the 2 angles in each of its 16 projections
// and of the rotation's own angle.
void key_sines() {
    const double angles[] = {alfa * pi / 180, beta * pi / 180, 10 * pi / 180};
    for (int i = 0; i < 33; ++i) {
        double a = i < 32 ? angles[i % 2] : angles[2];
        benchmark::DoNotOptimize(a);
        double s = std::sin(a), c = std::cos(a);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(c);
    }
}

void BM_rotate_key(benchmark::State& state) {
    const KeyScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.key();
        scene.put_back();
    }
    state.counters["pixels"] = static_cast<double>(scene.written_pixels().size());
}
BENCHMARK(BM_rotate_key)->Arg(0)->Arg(60);

// What the key cannot do without: write the same pixels (the same offsets, line by line in the
// order of the screen's rows, each XORed once) and take the sines and cosines it takes; with
// the same model copy as BM_rotate_key.
void BM_rotate_key_floor(benchmark::State& state) {
    const KeyScene scene(static_cast<int>(state.range(0)));
    const std::vector<uint32_t> offsets = scene.written_pixels();
    std::vector<uint8_t> pixels(screen.pixels.size());
    for (auto _ : state) {
        key_sines();
        for (uint32_t p : offsets) pixels[p] ^= 1;
        benchmark::ClobberMemory();
        scene.put_back();
    }
    state.counters["pixels"] = static_cast<double>(offsets.size());
}
BENCHMARK(BM_rotate_key_floor)->Arg(0)->Arg(60);

// A thick line as plainly as it can be drawn on the screen: the walk of its points, each
// point's three pixels across XORed, nothing clipped and no changed rectangle kept.
void plain_thick_line(uint8_t* pixels, int w, int x1, int y1, int x2, int y2) {
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const bool x_major = dx >= dy;
    const int n = x_major ? dx : dy, d = x_major ? dy : dx;
    const int step_x = x2 >= x1 ? 1 : -1, step_y = y2 >= y1 ? w : -w;
    const int major = x_major ? step_x : step_y, minor = x_major ? step_y : step_x, across = x_major ? w : 1;
    int at = y1 * w + x1 - across;
    for (int t = 0, e = -n; t <= n; ++t) {
        pixels[at] ^= 1;
        pixels[at + across] ^= 1;
        pixels[at + 2 * across] ^= 1;
        at += major;
        e += 2 * d;
        if (e >= 0) {
            e -= 2 * n;
            at += minor;
        }
    }
}

// The floor with the lines' set-up: the key's 24 lines drawn by plain_thick_line, which
// writes the same pixels (checked here), and the same sines and cosines, with the same model
// copy as BM_rotate_key. Only the first cube's lines are all on the screen, as it needs.
void BM_rotate_key_lines_floor(benchmark::State& state) {
    const KeyScene scene(0);
    const std::vector<Line> lines = scene.lines();
    std::vector<uint8_t> pixels(screen.pixels.size());
    const std::vector<uint32_t> drawn = offsets_of_each(lines, pixels, [&](const Line& l) {
        plain_thick_line(pixels.data(), screen.width, l[0], l[1], l[2], l[3]);
    });
    if (drawn != scene.written_pixels()) state.SkipWithError("the plain lines write other pixels than the key");
    for (auto _ : state) {
        key_sines();
        for (const auto& [x1, y1, x2, y2] : lines) plain_thick_line(pixels.data(), screen.width, x1, y1, x2, y2);
        benchmark::ClobberMemory();
        scene.put_back();
    }
    state.counters["pixels"] = static_cast<double>(drawn.size());
}
BENCHMARK(BM_rotate_key_lines_floor);

void show(benchmark::State& state, const Rect& r) {
    const std::array<uint32_t, 16> lut = rgba_colours();
    std::vector<uint32_t> frame(max_width * max_height);
    for (auto _ : state) {
        render_pixels(screen, r, &frame[static_cast<size_t>(r.y0) * max_width + r.x0], max_width, lut);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>((r.x1 - r.x0) * (r.y1 - r.y0));
}

void BM_show_changed(benchmark::State& state) {
    start_picture();
    otoc3d('z', 10);
    show(state, screen.dirty);
}
BENCHMARK(BM_show_changed);

void BM_show_whole_picture(benchmark::State& state) {
    start_picture();
    show(state, Rect{0, 0, screen.width, screen.height});
}
BENCHMARK(BM_show_whole_picture);

// The text screen full of characters in all colours, the cursor on.
void BM_show_whole_text(benchmark::State& state) {
    screen.reset_text();
    int i = 0;
    for (auto& row : screen.cells)
        for (Cell& c : row) {
            c = Cell{static_cast<uint8_t>(' ' + i % 95), static_cast<uint8_t>(i % 16), static_cast<uint8_t>(i / 16 % 8)};
            ++i;
        }
    show(state, Rect{0, 0, text_width, text_height});
}
BENCHMARK(BM_show_whole_text);

}  // namespace
}  // namespace dravenok
