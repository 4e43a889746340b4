// The PNG files: what a picture was set to comes back from its file, whatever was set between
// two writes, and the snapshots of a run are the screens the host was shown, although each
// snapshot converts and deflates only what changed since the one before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/host.h"
#include "pictures/png_picture.h"
#include "pictures/render.h"
#include "app/run.h"
#include "pictures/snapshot.h"
#include "program/program.h"
#include "gif_movie.h"
#include "support.h"

namespace dravenok {
namespace {

std::vector<uint32_t> as_rgb(const std::vector<uint8_t>& colours) {
    std::vector<uint32_t> rgb(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) rgb[i] = pc_colours[colours[i]];
    return rgb;
}

// Expects the file at `path` to hold `colours`, width x height.
void expect_file_holds(const std::string& path, int width, int height, const std::vector<uint8_t>& colours) {
    int w = 0, h = 0;
    const std::vector<uint32_t> read = test::read_png_rgb(path, w, h);
    ASSERT_FALSE(read.empty()) << path << " is not a PNG libpng reads";
    EXPECT_EQ(w, width) << path;
    EXPECT_EQ(h, height) << path;
    const std::vector<uint32_t> want = as_rgb(colours);
    if (read == want) return;
    size_t i = 0;
    while (i < want.size() && i < read.size() && read[i] == want[i]) ++i;
    ADD_FAILURE() << path << ": first wrong pixel at " << i % width << "," << i / width;
}

TEST(PngPicture, WhatWasSetBetweenWritesComesBack) {
    // Odd widths end a row on half a byte; heights that are no multiple of a band end on a short one.
    const struct {
        int width, height;
    } sizes[] = {{640, 350}, {37, 21}, {1, 1}};
    const std::string dir = test::temp_dir();
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) % n;
    };
    for (const auto& size : sizes) {
        const int w = size.width, h = size.height;
        PngPicture picture;
        picture.reset(w, h);
        std::vector<uint8_t> want(static_cast<size_t>(w) * h, 0);
        for (int step = 0; step < 40; ++step) {
            const int x0 = static_cast<int>(next(w)), y0 = static_cast<int>(next(h));
            const Rect r{x0, y0, x0 + 1 + static_cast<int>(next(w - x0)), y0 + 1 + static_cast<int>(next(h - y0))};
            const int rw = r.x1 - r.x0;
            std::vector<uint8_t> colours(static_cast<size_t>(rw) * (r.y1 - r.y0));
            for (uint8_t& c : colours) c = static_cast<uint8_t>(next(16));
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x)
                    want[static_cast<size_t>(y) * w + x] = colours[static_cast<size_t>(y - r.y0) * rw + (x - r.x0)];
            picture.set(r, colours.data(), rw);
            if (step % 3 != 2) continue;  // some rectangles pile up before a write
            const std::string path = dir + "/" + std::to_string(w) + "-" + std::to_string(step) + ".png";
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_TRUE(f && picture.write(f));
            expect_file_holds(path, w, h, want);
        }
    }
}

// The headless host, which also keeps every screen it is shown, converted whole.
std::vector<std::vector<uint8_t>> shown;

void record(const Screen& s, Rect) {
    const int w = s.view_width(), h = s.view_height();
    std::vector<uint8_t> colours(static_cast<size_t>(w) * h);
    if (s.mode == Mode::graphics) {
        for (size_t i = 0; i < colours.size(); ++i) colours[i] = s.palette[s.pixels[i] & 15] & 15;
    } else {
        render_colours(s, Rect{0, 0, w, h}, colours.data(), w);
    }
    shown.push_back(std::move(colours));
}

TEST(Snapshots, EachIsTheScreenTheHostWasShown) {
    Host recording = host_headless;
    recording.keys_waiting = [] { return false; };  // shown at every key wait
    recording.show = record;
    // The editors of the help screen, the picture with commands of every kind, the model carried
    // off the screen and back, a visit to the help screen and the picture again.
    const std::string keys = "i045030\r" "o5\r2.5\r1.5\r" "\r" "zxyzxyvvbb" + std::string(12, 'w') +
                             std::string(12, 's') + "hnqa" "p" "\r" "zz\033";
    for (Adapter adapter : {Adapter::vga, Adapter::ega}) {
        test::reset_program();
        shown.clear();
        Settings settings;
        settings.adapter = adapter;
        settings.snapshots = test::temp_dir();
        set_headless_input(reinterpret_cast<const unsigned char*>(keys.data()), keys.size());
        EXPECT_EQ(run_program(settings, recording, dravenok::main), 0);
        set_headless_input(nullptr, 0);
        ASSERT_GT(shown.size(), keys.size() / 2);
        for (size_t i = 0; i < shown.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/%04zu.png", i + 1);
            const bool text = shown[i].size() == static_cast<size_t>(text_width) * text_height;
            expect_file_holds(settings.snapshots + name, 640, text ? text_height : adapter == Adapter::vga ? 480 : 350,
                              shown[i]);
        }
    }
}

// The changed rectangle cleared without a snapshot (a run that takes none); a new run's first
// one still holds all of the screen.
TEST(Snapshots, TheFirstOfARunHoldsTheWholeScreen) {
    screen.reset_text();
    open_snapshots(test::temp_dir());
    take_snapshot(screen);
    screen.cells[3][5] = Cell{'A', 14, 1};
    screen.dirty = {};
    const std::string dir = test::temp_dir();
    open_snapshots(dir);
    take_snapshot(screen);
    open_snapshots("");
    std::vector<uint8_t> colours(static_cast<size_t>(text_width) * text_height);
    render_colours(screen, Rect{0, 0, text_width, text_height}, colours.data(), text_width);
    expect_file_holds(dir + "/0001.png", text_width, text_height, colours);
}

}  // namespace
}  // namespace dravenok
