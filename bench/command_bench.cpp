// Benchmarks of one command in memory: a transform (erase, change, redraw) on the picture as
// it starts at 640x480, and showing a frame the way a window host does, by converting the
// video memory to 32-bit pixels: the rectangle one command changed, and the whole screen.
// Run from the build directory, so that the start-up finds the small font's file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "program/startup.h"
#include "program/geometry.h"
#include "hosts/render.h"
#include "pc/graphics.h"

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
