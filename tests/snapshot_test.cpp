// The PNG files: what a picture was set to comes back from its file, whatever was set between
// two writes, and the snapshots of a run are the screens the host was shown, although each
// snapshot converts and deflates only what changed since the one before; the text snapshot's
// characters and colours cell by cell.
#include "pictures/snapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "gif_movie.h"
#include "hosts/host.h"
#include "pc/console.h"
#include "pictures/png_picture.h"
#include "pictures/render.h"
#include "program/program.h"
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
    const struct { int width, height; } sizes[] = {{640, 350}, {37, 21}, {1, 1}};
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
    const std::string keys =
        "i045030\r"
        "o5\r2.5\r1.5\r"
        "\r"
        "zxyzxyvvbb" +
        std::string(12, 'w') + std::string(12, 's') +
        "hnqa"
        "p"
        "\r"
        "zz\033";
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
            expect_file_holds(settings.snapshots + name, 640,
                              text                      ? text_height
                              : adapter == Adapter::vga ? 480
                                                        : 350,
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

// The text snapshot's colours cell by cell, from a screen the console wrote with every pair of
// a foreground (0-15) and a background (0-7), each cell's pair unlike its neighbours' on the
// row, the last cell left in the colours the screen was cleared in: the character, foreground
// and background rows of NNNN.txt are the video memory's cells and what was written.
TEST(Snapshots, TheTextSnapshotHoldsEveryCellsColours) {
    screen.reset_text();
    reset_console();
    textcolor(14);
    textbackground(1);
    clrscr();
    struct Written {
        char ch;
        int fg, bg;
    };
    std::vector<Written> cells(text_cols * text_rows, {' ', 14, 1});
    for (int k = 0; k + 1 < text_cols * text_rows; ++k) {
        // The first 128 cells hold all the pairs; the background changes at every cell.
        cells[static_cast<size_t>(k)] = {static_cast<char>('!' + k % 90), k % 16, (k % 16 + k / 16) % 8};
        gotoxy(k % text_cols + 1, k / text_cols + 1);
        textcolor(cells[static_cast<size_t>(k)].fg);
        textbackground(cells[static_cast<size_t>(k)].bg);
        cprintf("%c", cells[static_cast<size_t>(k)].ch);
    }
    gotoxy(7, 9);
    _setcursortype(2);
    const std::string dir = test::temp_dir();
    ASSERT_EQ(open_snapshots(dir), "");
    take_snapshot(screen);
    open_snapshots("");
    const auto written = std::make_unique<Screen>(screen);  // the console's state given back below
    screen.reset_text();
    reset_console();
    std::vector<std::string> lines;
    std::istringstream in(test::read_file(dir + "/0001.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u + 3 * text_rows);
    EXPECT_EQ(lines[0], "text 80x25 cursor 7 9 normal");
    const char* hex = "0123456789ABCDEF";
    for (int row = 0; row < text_rows; ++row) {
        const std::string& chars = lines[static_cast<size_t>(1 + row)];
        const std::string& fgs = lines[static_cast<size_t>(1 + text_rows + row)];
        const std::string& bgs = lines[static_cast<size_t>(1 + 2 * text_rows + row)];
        ASSERT_EQ(chars.size(), static_cast<size_t>(text_cols)) << "row " << row + 1;
        ASSERT_EQ(fgs.size(), static_cast<size_t>(text_cols)) << "row " << row + 1;
        ASSERT_EQ(bgs.size(), static_cast<size_t>(text_cols)) << "row " << row + 1;
        for (int col = 0; col < text_cols; ++col) {
            const Written& w = cells[static_cast<size_t>(row * text_cols + col)];
            const Cell& c = written->cells[static_cast<size_t>(row)][static_cast<size_t>(col)];
            EXPECT_EQ(c.fg, w.fg) << "the video memory at " << col + 1 << "," << row + 1;
            EXPECT_EQ(c.bg, w.bg) << "the video memory at " << col + 1 << "," << row + 1;
            EXPECT_EQ(chars[static_cast<size_t>(col)], w.ch) << "the character at " << col + 1 << "," << row + 1;
            EXPECT_EQ(fgs[static_cast<size_t>(col)], hex[w.fg]) << "the foreground at " << col + 1 << "," << row + 1;
            EXPECT_EQ(bgs[static_cast<size_t>(col)], hex[w.bg]) << "the background at " << col + 1 << "," << row + 1;
        }
    }
}

}  // namespace
}  // namespace dravenok
