// Benchmarks of one command in memory: a transform (erase, change, redraw) on the picture as
// it starts at 640x480; the rotation key on the first cube and on a cube scaled far past the
// screen, each in pairs with a floor that does the same arithmetic and writes the same pixels
// as plainly as they can be; the recorder's time a frame beside the key alone; and the
// conversion of the video memory to 32-bit pixels one to one (the web page's frame; the
// window's scaling is scale_bench.cpp's), of the rectangle one command changed and of the
// whole screen. Run from the build directory, so that the start-up finds the small font's
// file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "key_floor.h"
#include "paired.h"
#include "pc/fonts.h"
#include "pc/graphics.h"
#include "pc/runtime.h"
#include "pictures/record.h"
#include "pictures/render.h"
#include "program/geometry.h"
#include "program/rounding.h"
#include "program/startup.h"

namespace dravenok {
namespace {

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
    bench::sampled(
        state,
        [&] {
            command(odd);
            odd = !odd;
        },
        201, 200);
}
BENCHMARK_CAPTURE(BM_command, rotate_z, [](bool) { otoc3d('z', 10); })->Iterations(1);
BENCHMARK_CAPTURE(BM_command, move_x, [](bool odd) { posun3d(0, odd ? -10.0f : 10.0f); })->Iterations(1);
BENCHMARK_CAPTURE(BM_command, scale, [](bool odd) { zvec3d(odd ? 1 / 1.1f : 1.1f); })->Iterations(1);

// The rotation key (z, 10 degrees) on the cube as it starts, or after `scale_keys` presses of
// the scale key (1.1 each: 60 take the cube some 300 times its size, far past the screen).
// The cube is put back after each key, so every key erases the same picture and draws the
// same new one, and the screen flips between two states.
struct KeyScene {
    Model cube;

    explicit KeyScene(int scale_keys) {
        start_picture();
        for (int i = 0; i < scale_keys; ++i) zvec3d(zvetseni);
        std::memcpy(cube, matvrch, sizeof cube);
    }
    void key() const { otoc3d('z', 10); }
    void put_back() const { std::memcpy(matvrch, cube, sizeof matvrch); }

    // The pixels one key leaves on a blank screen (the old cube and the new one XORed).
    std::vector<uint8_t> key_on_blank() const {
        const std::vector<uint8_t> saved(screen.pixels.begin(), screen.pixels.end());
        std::fill(screen.pixels.begin(), screen.pixels.end(), 0);
        key();
        put_back();
        std::vector<uint8_t> left(screen.pixels.begin(), screen.pixels.end());
        std::copy(saved.begin(), saved.end(), screen.pixels.begin());
        return left;
    }
};

// The key beside its floor, once the floor is seen to write the key's pixels on a blank screen.
template <class Floor>
void judge_key(benchmark::State& state, const KeyScene& scene, std::vector<uint8_t>& pixels, const Floor& floor) {
    std::fill(pixels.begin(), pixels.end(), 0);
    floor();
    if (pixels != scene.key_on_blank()) state.SkipWithError("the floor writes other pixels than the key");
    const auto key = [&] {
        scene.key();
        scene.put_back();
    };
    bench::paired(state, key, floor, 301, 200);
}

// The first cube's floor: its arithmetic, then its 24 lines from the ends it computed, each
// set up and walked by plain_thick_line (all of them lie on the screen).
void BM_rotate_key_first_cube(benchmark::State& state) {
    const KeyScene scene(0);
    const auto cube_edges = edges();
    std::vector<uint8_t> pixels(screen.pixels.size());
    const int w = screen.width;
    const auto floor = [&] {
        Ends ends[2];
        KeyArithmetic::key(scene.cube, ends[0], ends[1]);
        for (const auto& e : ends)
            for (const auto& [i, j] : cube_edges)
                plain_thick_line(pixels.data(), w, e[i][0], e[i][1], e[j][0], e[j][1]);
        benchmark::ClobberMemory();
    };
    judge_key(state, scene, pixels, floor);
}
BENCHMARK(BM_rotate_key_first_cube)->Iterations(1);

// The part of a thick line on the screen: the steps whose three pixels all lie on it, walked
// as plain_thick_line does, and the pixels of the steps partly on it.
struct OnScreen {
    int x1, y1, x2, y2;
    long first = 0, last = -1;
    std::vector<uint32_t> edge_pixels;
};

// The walk of the line from (x1, y1) to (x2, y2), split as OnScreen holds it.
OnScreen on_screen(int x1, int y1, int x2, int y2, int w, int h) {
    OnScreen part{x1, y1, x2, y2, 0, -1, {}};
    const long dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const bool x_major = dx >= dy;
    const long n = x_major ? dx : dy, d = x_major ? dy : dx;
    long x = x1, y = y1;
    for (long t = 0, e = -n; t <= n; ++t) {
        int inside = 0;
        for (int k = -1; k <= 1; ++k) {
            const long px = x_major ? x : x + k, py = x_major ? y + k : y;
            if (px >= 0 && px < w && py >= 0 && py < h) ++inside;
        }
        if (inside == 3) {
            if (part.last < part.first) part.first = t;
            part.last = t;
        } else {
            for (int k = -1; k <= 1; ++k) {
                const long px = x_major ? x : x + k, py = x_major ? y + k : y;
                if (px >= 0 && px < w && py >= 0 && py < h)
                    part.edge_pixels.push_back(static_cast<uint32_t>(py * w + px));
            }
        }
        (x_major ? x : y) += (x_major ? x2 >= x1 : y2 >= y1) ? 1 : -1;
        e += 2 * d;
        if (e >= 0) {
            e -= 2 * n;
            (x_major ? y : x) += (x_major ? y2 >= y1 : x2 >= x1) ? 1 : -1;
        }
    }
    return part;
}

// The floor of the cube scaled far past the screen: its arithmetic, then the parts of its 24
// lines on the screen (found beforehand: the clipping, a few divisions a line, is left out,
// which only lowers the floor).
void BM_rotate_key_large_cube(benchmark::State& state) {
    const KeyScene scene(60);
    const auto cube_edges = edges();
    const int w = screen.width, h = screen.height;
    Ends ends[2];
    KeyArithmetic::key(scene.cube, ends[0], ends[1]);
    std::vector<OnScreen> parts;
    for (const auto& e : ends)
        for (const auto& [i, j] : cube_edges) parts.push_back(on_screen(e[i][0], e[i][1], e[j][0], e[j][1], w, h));
    std::vector<uint8_t> pixels(screen.pixels.size());
    long count = 0;
    for (const OnScreen& p : parts) count += 3 * (p.last - p.first + 1) + static_cast<long>(p.edge_pixels.size());
    const auto floor = [&] {
        Ends computed[2];
        KeyArithmetic::key(scene.cube, computed[0], computed[1]);
        benchmark::DoNotOptimize(computed);
        for (const OnScreen& p : parts) {
            if (p.last >= p.first) plain_thick_line(pixels.data(), w, p.x1, p.y1, p.x2, p.y2, p.first, p.last);
            for (uint32_t at : p.edge_pixels) pixels[at] ^= 1;
        }
        benchmark::ClobberMemory();
    };
    judge_key(state, scene, pixels, floor);
    state.counters["pixels"] = static_cast<double>(count);
}
BENCHMARK(BM_rotate_key_large_cube)->Iterations(1);

// The rotation key pressed again and again with a frame recorded at each wait, beside the
// key alone, in pairs: the recorder's own time a frame. The cube turns on, so that no frame is
// the one before the last (which a recorder could point back to for nothing); each key
// changes a rectangle of 38x48 to 49x52 pixels. Into a file of the temporary directory, the
// real time between frames as the delays.
void BM_record_key(benchmark::State& state) {
    start_picture();
    const std::string path = (std::filesystem::temp_directory_path() / "dravenok-bench.gif").string();
    if (!start_recording(path, 0)) {
        state.SkipWithError("cannot record into the temporary directory");
        return;
    }
    record_frame(screen);
    screen.dirty = {};
    Rect largest;
    for (int i = 0; i < 36; ++i) {
        otoc3d('z', 10);
        largest.add(Rect{0, 0, screen.dirty.x1 - screen.dirty.x0, screen.dirty.y1 - screen.dirty.y0});
        screen.dirty = {};
    }
    const auto key = [] {
        otoc3d('z', 10);
        screen.dirty = {};
    };
    const auto recorded = [] {
        otoc3d('z', 10);
        record_frame(screen);
        screen.dirty = {};
    };
    bench::paired(state, recorded, key, 101, 500);
    if (!recording()) state.SkipWithError("the recording stopped");
    stop_recording();
    std::filesystem::remove(path);
    state.counters["width"] = largest.x1;
    state.counters["height"] = largest.y1;
}
BENCHMARK(BM_record_key)->Iterations(1);

// The conversion as plainly as it can be done: each pixel's value looked up through the
// palette composed with the host's colours, each text cell's glyph row bit by bit (the
// cursor's two lines all set).
// Everything it reads is copied first: the stores could otherwise alias it and force reloads.
void plain_convert(const Rect& area, uint32_t* frame, const std::array<uint32_t, 16>& lut) {
    const Rect r = area;
    if (screen.mode == Mode::graphics) {
        std::array<uint32_t, 16> shown;
        for (size_t i = 0; i < 16; ++i) shown[i] = lut[screen.palette[i] & 15];
        const uint8_t* pixels = screen.pixels.data();
        const size_t w = static_cast<size_t>(screen.width);
        for (int y = r.y0; y < r.y1; ++y) {
            const uint8_t* src = pixels + static_cast<size_t>(y) * w;
            uint32_t* dst = frame + static_cast<size_t>(y) * max_width;
            for (int x = r.x0; x < r.x1; ++x) dst[x] = shown[src[x] & 15];
        }
        return;
    }
    for (int y = r.y0; y < r.y1; ++y) {
        const auto& row = screen.cells[static_cast<size_t>(y / glyph_h)];
        uint32_t* dst = frame + static_cast<size_t>(y) * max_width;
        const bool cursor_line =
            screen.cursor == CursorShape::normal && y / glyph_h == screen.cursor_row && y % glyph_h >= glyph_h - 2;
        for (int col = r.x0 / glyph_w; col < r.x1 / glyph_w; ++col) {
            const Cell& c = row[static_cast<size_t>(col)];
            const unsigned bits = cursor_line && col == screen.cursor_col ? 0xFFu : font8x16[c.ch][y % glyph_h];
            const uint32_t fg = lut[c.fg & 15], bg = lut[c.bg & 15];
            for (int i = 0; i < glyph_w; ++i) dst[col * glyph_w + i] = (bits << i) & 0x80 ? fg : bg;
        }
    }
}

// The conversion of `r` to 32-bit pixels, as the hosts start from (no scaling), beside the
// plain conversion, which it is checked to equal (`r` in whole cells on the text screen).
void convert(benchmark::State& state, const Rect& r) {
    const std::array<uint32_t, 16> lut = rgba_colours();
    std::vector<uint32_t> frame(max_width * max_height), plain(max_width * max_height);
    const auto program = [&] {
        render_pixels(screen, r, &frame[static_cast<size_t>(r.y0) * max_width + r.x0], max_width, lut);
        benchmark::ClobberMemory();
    };
    const auto floor = [&] {
        plain_convert(r, plain.data(), lut);
        benchmark::ClobberMemory();
    };
    program();
    floor();
    if (frame != plain) state.SkipWithError("the plain conversion gives other pixels");
    bench::paired(state, program, floor, 201, 200);
    state.counters["pixels"] = static_cast<double>((r.x1 - r.x0) * (r.y1 - r.y0));
}

void BM_convert_changed(benchmark::State& state) {
    start_picture();
    otoc3d('z', 10);
    convert(state, screen.dirty);
}
BENCHMARK(BM_convert_changed)->Iterations(1);

void BM_convert_whole_picture(benchmark::State& state) {
    start_picture();
    convert(state, Rect{0, 0, screen.width, screen.height});
}
BENCHMARK(BM_convert_whole_picture)->Iterations(1);

// The text screen full of characters in all colours, the cursor on.
void BM_convert_whole_text(benchmark::State& state) {
    screen.reset_text();
    int i = 0;
    for (auto& row : screen.cells)
        for (Cell& c : row) {
            c = Cell{static_cast<uint8_t>(' ' + i % 95), static_cast<uint8_t>(i % 16),
                     static_cast<uint8_t>(i / 16 % 8)};
            ++i;
        }
    convert(state, Rect{0, 0, text_width, text_height});
}
BENCHMARK(BM_convert_whole_text)->Iterations(1);

}  // namespace
}  // namespace dravenok
