// Every one of the 16 pixel values, on the picture and as the text screen's foreground and
// background, shown through each conversion to pictures on disk and read back as the standard
// 16-colour palette written out here: the render to colour numbers and 32-bit pixels, the PNG
// snapshot (read with libpng) and the GIF recording (read with giflib), whole and in part;
// and a recorded frame of noise in every colour.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gif_movie.h"
#include "pc/fonts.h"
#include "pc/screen.h"
#include "pictures/record.h"
#include "pictures/render.h"
#include "pictures/snapshot.h"
#include "support.h"

namespace dravenok {
namespace {

constexpr std::array<uint32_t, 16> standard = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The picture as the graphics library opens it (each value its own colour), in 16 stripes of
// 40 columns, value v in stripe v; `shift` adds to every value (mod 16) inside `part`.
std::unique_ptr<Screen> stripes(int height, const Rect& part = {}, int shift = 0) {
    auto s = std::make_unique<Screen>();
    s->mode = Mode::graphics;
    s->width = 640;
    s->height = height;
    for (int i = 0; i < 16; ++i) s->palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool in = x >= part.x0 && x < part.x1 && y >= part.y0 && y < part.y1;
            s->pixels[static_cast<size_t>(y) * 640 + x] = static_cast<uint8_t>((x / 40 + (in ? shift : 0)) % 16);
        }
    s->mark_all();
    return s;
}

// The text screen: row 0 blanks on the 16 backgrounds, row 1 full blocks in the 16
// foregrounds on the backgrounds backwards, row 2 the letter A in each foreground; no cursor.
std::unique_ptr<Screen> text_cells() {
    auto s = std::make_unique<Screen>();
    s->reset_text();
    s->cursor = CursorShape::none;
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<uint8_t>(i), back = static_cast<uint8_t>(15 - i);
        s->cells[0][static_cast<size_t>(i)] = Cell{' ', 7, v};
        s->cells[1][static_cast<size_t>(i)] = Cell{0xDB, v, back};
        s->cells[2][static_cast<size_t>(i)] = Cell{'A', v, back};
    }
    s->mark_all();
    return s;
}

// What the screen shows, from the palette above: the picture's values through its palette,
// the cells through the font.
std::vector<uint32_t> expected(const Screen& s) {
    const int w = s.view_width(), h = s.view_height();
    std::vector<uint32_t> rgb(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c;
            if (s.mode == Mode::graphics) {
                c = standard[s.palette[s.pixels[static_cast<size_t>(y) * s.width + x]]];
            } else {
                const Cell& cell = s.cells[static_cast<size_t>(y / glyph_h)][static_cast<size_t>(x / glyph_w)];
                const bool on = (font8x16[cell.ch][y % glyph_h] >> (7 - x % glyph_w)) & 1;
                c = standard[on ? cell.fg : cell.bg];
            }
            rgb[static_cast<size_t>(y) * w + x] = c;
        }
    return rgb;
}

// The first pixel where `got` is not `want`, as "x,y: got G, want W"; empty when alike.
std::string first_difference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int width) {
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + ", want " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            char text[80];
            std::snprintf(text, sizeof text, "%zu,%zu: got %06X, want %06X", i % width, i / width, got[i], want[i]);
            return text;
        }
    return "";
}

// The same screen with a part changed, every colour still in that part, and only that part
// marked as changed: what a snapshot or a frame after the first converts.
std::unique_ptr<Screen> partly_changed(const Screen& s) {
    std::unique_ptr<Screen> next;
    if (s.mode == Mode::graphics) {
        const Rect part{20, 10, 620, s.height - 10};
        next = stripes(s.height, part, 5);
        next->dirty = part;
    } else {
        next = text_cells();
        for (auto& cell : next->cells[1]) std::swap(cell.fg, cell.bg);
        next->dirty = Rect{0, glyph_h, text_width, 2 * glyph_h};
    }
    return next;
}

struct Case {
    const char* name;
    std::unique_ptr<Screen> (*make)();
};
const Case cases[] = {
    {"VGA picture", [] { return stripes(480); }},
    {"EGA picture", [] { return stripes(350); }},
    {"text screen", text_cells},
};

TEST(Colours, TheRenderGivesEveryColourNumberAndItsPixel) {
    for (const Case& c : cases) {
        const auto s = c.make();
        const int w = s->view_width(), h = s->view_height();
        std::vector<uint8_t> numbers(static_cast<size_t>(w) * h);
        render_colours(*s, Rect{0, 0, w, h}, numbers.data(), w);
        std::vector<uint32_t> shown(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i) shown[i] = standard[numbers[i] & 15];
        EXPECT_EQ(first_difference(shown, expected(*s), w), "") << c.name << ", colour numbers";
        // The 32-bit pixels through the table of the PC's colours every host builds its own from.
        std::vector<uint32_t> pixels(numbers.size());
        render_pixels(*s, Rect{0, 0, w, h}, pixels.data(), w, pc_colours);
        EXPECT_EQ(first_difference(pixels, expected(*s), w), "") << c.name << ", 32-bit pixels";
    }
}

TEST(Colours, TheSnapshotsHoldTheStandardPaletteWholeAndInPart) {
    for (const Case& c : cases) {
        const std::string dir = test::temp_dir();
        open_snapshots(dir);
        const auto s = c.make();
        take_snapshot(*s);
        const auto next = partly_changed(*s);
        take_snapshot(*next);
        open_snapshots("");
        const Screen* shown[] = {s.get(), next.get()};
        for (int k = 0; k < 2; ++k) {
            const std::string path = dir + "/000" + std::to_string(k + 1) + ".png";
            int w = 0, h = 0;
            const std::vector<uint32_t> read = test::read_png_rgb(path, w, h);
            ASSERT_FALSE(read.empty()) << c.name << ": " << path << " is no PNG libpng reads";
            EXPECT_EQ(w, s->view_width()) << c.name;
            EXPECT_EQ(first_difference(read, expected(*shown[k]), w), "") << c.name << ", " << path;
        }
    }
}

TEST(Colours, TheRecordingHoldsTheStandardPaletteWholeAndInPart) {
    for (const Case& c : cases) {
        const std::string gif = test::temp_dir() + "/colours.gif";
        ASSERT_TRUE(start_recording(gif, 100)) << c.name;
        const auto s = c.make();
        const int w = s->view_width(), h = s->view_height();
        record_frame(*s);
        const auto next = partly_changed(*s);
        record_frame(*next);
        stop_recording();
        const test::GifMovie movie = test::read_gif(gif);
        ASSERT_EQ(movie.error, "") << c.name;
        ASSERT_EQ(movie.frames.size(), 2u) << c.name;
        const Screen* shown[] = {s.get(), next.get()};
        for (size_t k = 0; k < 2; ++k)
            EXPECT_EQ(first_difference(movie.frames[k].rgb, test::stretch_rows(expected(*shown[k]), w, h, 480), 640),
                      "")
                << c.name << ", frame " << k + 1;
        EXPECT_LT(movie.frames[1].width * movie.frames[1].height, 640 * 480) << c.name;
    }
}

// Noise, where nearly every pixel starts a string of its own: the LZW codes grow to 12 bits
// and the table is cleared many times within one frame.
TEST(Colours, NoiseInEveryColourComesBackPixelForPixel) {
    auto s = stripes(480);
    uint32_t seed = 2024;
    for (uint8_t& p : s->pixels) {
        seed = seed * 1103515245 + 12345;
        p = static_cast<uint8_t>(seed >> 16 & 15);
    }
    const std::string gif = test::temp_dir() + "/noise.gif";
    ASSERT_TRUE(start_recording(gif, 100));
    record_frame(*s);
    stop_recording();
    const test::GifMovie movie = test::read_gif(gif);
    ASSERT_EQ(movie.error, "");
    ASSERT_EQ(movie.frames.size(), 1u);
    EXPECT_EQ(first_difference(movie.frames[0].rgb, expected(*s), 640), "");
}

}  // namespace
}  // namespace dravenok
