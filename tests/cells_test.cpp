// The terminal's cell picture, in-process: each golden scene's screen in cells at 80x24,
// 120x40 and 200x60 against its golden grid in tests/golden/ (NAME.cells-COLSxROWS.txt, every
// dot exact; `make golden` rewrites those that differ), a changed rectangle against the whole
// picture, the zoom to the model, and the ASCII picture against the braille one.
#include "pictures/cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/run.h"
#include "app/settings.h"
#include "golden_scenes.h"
#include "pc/graphics.h"
#include "program/program.h"
#include "support.h"

namespace dravenok {
namespace {

using test::golden_dir;
using test::output_dir;
using test::updating;

// The screen at the scene's last key wait: the program run in-process with its keys and options.
const Screen& screen_of(const test::Scene& scene) {
    std::vector<std::string> words = {"dravenok"};
    words.insert(words.end(), scene.options.begin(), scene.options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    Settings settings;
    Request request;
    std::string error;
    EXPECT_TRUE(read_settings(static_cast<int>(argv.size()), argv.data(), settings, request, error)) << error;
    test::reset_program();
    set_font_dirs({DRAVENOK_BUILD_DIR});  // the small font beside the program, wherever the test runs
    set_headless_input(reinterpret_cast<const unsigned char*>(scene.keys.data()), scene.keys.size());
    EXPECT_EQ(run_program(settings, host_headless, dravenok::main), 3);  // at the scene's key wait
    set_headless_input(nullptr, 0);
    return screen;
}

// The whole screen in cells.
CellPicture cells_of(const Screen& s, int cols, int rows, Symbols symbols = Symbols::braille, Rect view = {}) {
    CellArea area;
    area.cols = cols;
    area.rows = rows;
    area.symbols = symbols;
    area.view = view;
    CellPicture p;
    p.lay_out(s, area);
    p.draw(s, {0, 0, s.view_width(), s.view_height()});
    return p;
}

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A grid as its golden file holds it: a first line `cells COLSxROWS picture WxH at X,Y cursor
// COL ROW` (or `cursor none`; 0-based cells of the terminal), then the picture's rows of
// characters (UTF-8), then its rows of foreground and of background colours, a hex digit a cell.
std::string grid_text(const Screen& s, const CellPicture& p, int cols, int rows) {
    char head[128];
    int cc = 0, cr = 0;
    const bool cursor = p.cursor(s, cc, cr);
    std::snprintf(head, sizeof head, "cells %dx%d picture %dx%d at %d,%d cursor ", cols, rows, p.cols(), p.rows(),
                  p.x0(), p.y0());
    std::string out = head + (cursor ? std::to_string(cc) + " " + std::to_string(cr) : std::string("none")) + "\n";
    for (int part = 0; part < 3; ++part)
        for (int r = 0; r < p.rows(); ++r) {
            for (int c = 0; c < p.cols(); ++c) {
                const TermCell& t = p.at(c, r);
                if (part == 0)
                    put_utf8(out, t.ch);
                else
                    out += "0123456789abcdef"[(part == 1 ? t.fg : t.bg) & 15];
            }
            out += "\n";
        }
    return out;
}

constexpr int sizes[][2] = {{80, 24}, {120, 40}, {200, 60}};

// The scenes that run in-process: not the one that needs the program without its font, nor a
// second scene of the same golden.
std::vector<test::Scene> cell_scenes() {
    std::vector<test::Scene> found;
    for (const test::Scene& s : test::scenes)
        if (!s.without_font && std::string(s.name) == s.golden) found.push_back(s);
    return found;
}

class GoldenCells : public testing::TestWithParam<test::Scene> {};

TEST_P(GoldenCells, Grids) {
    const Screen& s = screen_of(GetParam());
    for (const auto& [cols, rows] : sizes) {
        const std::string name =
            std::string(GetParam().golden) + ".cells-" + std::to_string(cols) + "x" + std::to_string(rows) + ".txt";
        const std::string got = grid_text(s, cells_of(s, cols, rows), cols, rows);
        const std::string want = test::read_file(golden_dir + name);
        if (updating()) {
            if (got != want) {
                std::ofstream(golden_dir + name, std::ios::binary) << got;
                std::printf("wrote %s%s\n", golden_dir.c_str(), name.c_str());
            }
            continue;
        }
        if (got == want) continue;
        std::filesystem::create_directories(output_dir);
        std::ofstream(output_dir + name, std::ios::binary) << got;
        const auto want_lines = test::lines_starting(want, ""), got_lines = test::lines_starting(got, "");
        size_t line = 0;
        while (line < want_lines.size() && line < got_lines.size() && want_lines[line] == got_lines[line]) ++line;
        ADD_FAILURE() << name << ": line " << line + 1 << " differs from the golden"
                      << (want.empty() ? " (there is none)" : "") << "\n  expected \""
                      << (line < want_lines.size() ? want_lines[line] : "(none)") << "\"\n  shown    \""
                      << (line < got_lines.size() ? got_lines[line] : "(none)")
                      << "\"\n  the grid shown: " << output_dir + name
                      << "\n  If the change is meant: look at it, run `make golden`, and look at the new grids.";
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, GoldenCells, testing::ValuesIn(cell_scenes()),
                         [](const testing::TestParamInfo<test::Scene>& info) { return std::string(info.param.name); });

// The text screen at fewer than 25 rows: a fixture of 22 rows of text (rows 0-21) and three
// more, of which a row is left out only where it is blank: blanks on the screen's background,
// without the cursor. Each case names the picture row that shows screen row 24.
TEST(TextScreen, OnlyBlankRowsLeftOut) {
    const struct {
        const char* what;
        int rows;
        void (*change)(Screen&);
        int row_24;  // -1: left out
        int needed;
    } cases[] = {
        {"blank rows: the lowest of the longest run first", 24, [](Screen&) {}, -1, 22},
        {"a row of only a blue background", 24,
         [](Screen& s) {
             for (Cell& c : s.cells[24]) c.bg = 1;
         },
         23, 23},
        {"the cursor's row", 24, [](Screen& s) { s.cursor_row = 24; }, 23, 23},
        {"a character with no pixel is a blank", 24, [](Screen& s) { s.cells[24][5].ch = 0; }, -1, 22},
        {"a row of only a blue background, 23 rows", 23,
         [](Screen& s) {
             for (Cell& c : s.cells[24]) c.bg = 1;
         },
         22, 23},
        {"too few rows", 22, [](Screen& s) { s.cursor_row = 24; }, -1, 23},
    };
    for (const auto& c : cases) {
        Screen s;
        s.reset_text();
        s.cursor = CursorShape::normal;
        s.cursor_row = 3;
        for (int r = 0; r < 22; ++r) s.cells[r][0].ch = 'A';
        c.change(s);
        const CellPicture p = cells_of(s, 80, c.rows);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(p.needed_rows(), c.needed);
        EXPECT_EQ(p.fits(), c.rows >= c.needed);
        if (!p.fits()) continue;
        EXPECT_EQ(p.rows(), c.rows);
        int col = 0, row = 0;
        ASSERT_TRUE(p.cursor(s, col, row));
        EXPECT_EQ(p.at(0, row).ch, s.cursor_row == 24 ? U' ' : U'A');
        if (c.row_24 >= 0) {
            EXPECT_TRUE(p.at(0, c.row_24).bg == 1 || row == c.row_24);
        }
    }
}

const test::Scene& scene_named(const char* name) {
    for (const test::Scene& s : test::scenes)
        if (std::string(s.name) == name) return s;
    std::abort();
}

// The part shown is 1/factor of the screen, centred on the box's middle, kept on the screen.
TEST(Zoom, ViewAroundTheModelOnTheScreen) {
    const struct {
        Rect model;
        int factor;
        Rect view;
    } cases[] = {
        {{300, 200, 340, 260}, 2, {160, 110, 480, 350}},
        {{300, 200, 340, 260}, 4, {240, 170, 400, 290}},
        {{0, 0, 10, 10}, 2, {0, 0, 320, 240}},                    // at the top left: the frame's corner shows
        {{30000, 30000, 32767, 32767}, 4, {480, 360, 640, 480}},  // far off the screen
        {{-32768, -32768, 32767, 32767}, 2, {0, 0, 320, 240}},    // its middle is 0, 0
        {{300, 200, 340, 260}, 1, {}},
        {{}, 2, {}},
    };
    for (const auto& c : cases) {
        const Rect v = zoom_view(640, 480, c.model, c.factor);
        const Rect& w = c.view;
        EXPECT_EQ((std::vector<int>{v.x0, v.y0, v.x1, v.y1}), (std::vector<int>{w.x0, w.y0, w.x1, w.y1}))
            << c.model.x0 << "," << c.model.y0 << " by " << c.factor;
    }
}

// At 80x24 the model covers more cells, 2x and 4x, than in the whole picture.
TEST(Zoom, TheModelLargerAt80x24) {
    const Screen& s = screen_of(scene_named("startup_vga"));
    const Rect model{297, 214, 341, 264};  // the first cube's projected points (StartUp's trace)
    // The cells set whose middle is on the model's pixels (its lines 3 pixels thick).
    const auto covered = [&](int factor) {
        const Rect v = factor > 1 ? zoom_view(640, 480, model, factor) : Rect{0, 0, 640, 480};
        const CellPicture p = cells_of(s, 80, 24, Symbols::braille, factor > 1 ? v : Rect{});
        int n = 0;
        for (int r = 0; r < p.rows(); ++r)
            for (int c = 0; c < p.cols(); ++c) {
                const int x = v.x0 + (2 * c + 1) * (v.x1 - v.x0) / (2 * p.cols());
                const int y = v.y0 + (2 * r + 1) * (v.y1 - v.y0) / (2 * p.rows());
                n += p.at(c, r).ch != U' ' && x >= model.x0 - 1 && x <= model.x1 + 1 && y >= model.y0 - 1 &&
                     y <= model.y1 + 1;
            }
        return n;
    };
    const int whole = covered(1), twice = covered(2), four = covered(4);
    EXPECT_GE(whole, 4);
    EXPECT_GT(twice * 2, whole * 3) << whole << " cells, zoomed 2x " << twice;
    EXPECT_GT(four * 2, twice * 3) << "zoomed 2x " << twice << " cells, 4x " << four;
}

// A key's changed rectangle drawn over the picture of before gives the cells of the whole
// picture drawn again, at sizes where a dot is many pixels, about one, and a part of one, in a
// zoom and in ASCII. The change: lines, a run of two colours as many pixels each, a value the
// palette shows as the background, a text over the dots, and a pixel in video memory's last byte.
TEST(Changed, TheRectangleIsDrawnAsTheWholePicture) {
    const auto before = [](Screen& s) {
        s.mode = Mode::graphics;
        for (int i = 0; i < 16; ++i) s.palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        s.palette[3] = s.palette[0];
        for (int x = 0; x < 640; ++x) s.pixels[static_cast<size_t>(240 + x / 8) * 640 + static_cast<size_t>(x)] = 4;
    };
    const auto change = [](Screen& s) {
        for (int y = 205; y < 300; ++y)
            for (int x = 283; x < 361; ++x) s.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] = 0;
        for (int i = 0; i < 70; ++i) {
            s.pixels[static_cast<size_t>(210 + i) * 640 + static_cast<size_t>(285 + i)] = 1;
            s.pixels[static_cast<size_t>(210 + i) * 640 + static_cast<size_t>(355 - i / 3)] = 9;
            s.pixels[static_cast<size_t>(250) * 640 + static_cast<size_t>(288 + i)] = i % 8 < 4 ? 2 : 1;
            s.pixels[static_cast<size_t>(270 + i % 3) * 640 + static_cast<size_t>(290 + i)] = 3;
        }
        s.add_text(Rect{300, 285, 324, 293}, 14, "abc");
        for (int x = 300; x < 324; x += 2) s.pixels[static_cast<size_t>(288) * 640 + static_cast<size_t>(x)] = 14;
        s.pixels[static_cast<size_t>(479) * 640 + 639] = 12;
    };
    const Rect changed{283, 205, 361, 300}, corner{620, 460, 640, 480};
    const struct {
        int cols, rows, zoom;
        Symbols symbols;
    } cases[] = {
        {80, 24, 1, Symbols::braille},    {160, 50, 1, Symbols::braille}, {7, 3, 1, Symbols::braille},
        {1000, 500, 1, Symbols::braille}, {200, 60, 4, Symbols::braille}, {120, 40, 1, Symbols::ascii},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + " zoom " + std::to_string(c.zoom));
        const auto s = std::make_unique<Screen>();
        before(*s);
        CellArea area;
        area.cols = c.cols;
        area.rows = c.rows;
        area.symbols = c.symbols;
        area.view = zoom_view(640, 480, Rect{300, 220, 340, 260}, c.zoom);
        CellPicture p;
        p.lay_out(*s, area);
        p.draw(*s, {0, 0, 640, 480});
        change(*s);
        ASSERT_FALSE(p.lay_out(*s, area));
        p.draw(*s, changed);
        p.draw(*s, corner);
        const CellPicture whole = cells_of(*s, c.cols, c.rows, c.symbols, area.view);
        int set = 0;
        for (int r = 0; r < p.rows(); ++r)
            for (int col = 0; col < p.cols(); ++col) {
                set += whole.at(col, r).ch != U' ';
                EXPECT_NE(whole.at(col, r).fg, 3) << "value 3 shows the background";
                ASSERT_EQ(p.at(col, r), whole.at(col, r)) << "cell " << col << "," << r;
            }
        EXPECT_GT(set, 4);
    }
}

// Every cell the braille picture sets is a line character in ASCII, in the same colours, and
// nothing else is; the axes' cells lean as the axes do.
TEST(Ascii, EveryLineOfEveryScene) {
    for (const test::Scene& scene : cell_scenes()) {
        const Screen& s = screen_of(scene);
        if (s.mode != Mode::graphics) continue;
        for (const auto& [cols, rows] : sizes) {
            const CellPicture braille = cells_of(s, cols, rows), ascii = cells_of(s, cols, rows, Symbols::ascii);
            for (int r = 0; r < braille.rows(); ++r)
                for (int c = 0; c < braille.cols(); ++c) {
                    const TermCell& b = braille.at(c, r);
                    const TermCell& a = ascii.at(c, r);
                    const bool dots = b.ch >= U'\u2800' && b.ch <= U'\u28ff';
                    SCOPED_TRACE(std::string(scene.name) + " " + std::to_string(cols) + "x" + std::to_string(rows) +
                                 " cell " + std::to_string(c) + "," + std::to_string(r));
                    EXPECT_EQ(a.fg, b.fg);
                    EXPECT_EQ(a.bg, b.bg);
                    if (dots)
                        EXPECT_NE(std::string("-_|:/\\+.").find(static_cast<char>(a.ch)), std::string::npos);
                    else
                        EXPECT_EQ(a.ch, b.ch);  // a blank or a text's character
                }
        }
    }
    // The frame: dashes along the top and the bottom (in the cells' lowest dots), bars down the sides.
    const Screen& s = screen_of(scene_named("startup_vga"));
    for (const auto& [cols, rows] : sizes) {
        const CellPicture p = cells_of(s, cols, rows, Symbols::ascii);
        const int last = p.rows() - 1, right = p.cols() - 1;
        std::string top, bottom, sides;
        for (int c = 1; c < right; ++c) top += static_cast<char>(p.at(c, 0).ch);
        for (int c = 1; c < right; ++c) bottom += static_cast<char>(p.at(c, last).ch);
        for (int r = 1; r < last - 3; ++r) {
            sides += static_cast<char>(p.at(0, r).ch);
            sides += static_cast<char>(p.at(right, r).ch);
        }
        const std::string where = std::to_string(cols) + "x" + std::to_string(rows);
        // Only the z axis and its letter break the top, only the texts the bottom.
        EXPECT_GE(std::count(top.begin(), top.end(), '-'), right - 3) << where << ": " << top;
        EXPECT_EQ(bottom.find_first_of("-|/\\+.:"), std::string::npos) << where << ": " << bottom;
        EXPECT_GE(std::count(bottom.begin(), bottom.end(), '_'), right / 2) << where << ": " << bottom;
        EXPECT_EQ(sides, std::string(sides.size(), '|')) << where;
    }
}

// Dots in one row, one column, along a diagonal, and spread both ways.
TEST(Ascii, CharacterByTheDotsDirection) {
    const struct {
        uint8_t dots;
        char ch;
    } cases[] = {
        {0x00, ' '},
        {0x01, '.'},
        {0x09, '-'},
        {0xC0, '_'},
        {0x47, '|'},
        {0x05, ':'},
        {0x11, '\\'},
        {0x0A, '/'},
        {0x1B, '+'},
        {0x81 | 0x22, '\\'},
        {0x08 | 0x10 | 0x04 | 0x40, '/'},
    };
    for (const auto& c : cases) EXPECT_EQ(ascii_symbol(c.dots), c.ch) << std::hex << int{c.dots};
}

}  // namespace
}  // namespace dravenok
