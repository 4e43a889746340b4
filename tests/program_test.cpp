// The whole program, headless and in-process: the start-up's calls, the model's drawing, the
// command loop with its keys, the help and settings screen with its editors. What the pictures
// look like is the golden pictures' to say; how the program ends, the ways-out tests'.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "pc/trace.h"
#include "program/geometry.h"
#include "support.h"

namespace dravenok {
namespace {

using test::lines_starting;
using test::run_keys;

const std::string enter = "\r", esc = "\033";

std::string two(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// The graphics calls of a trace, without the size queries (whose order within one call's
// arguments the compiler chooses).
std::vector<std::string> graphics_calls(const std::string& trace) {
    std::vector<std::string> calls;
    for (const std::string& l : lines_starting(trace, "")) {
        if (l.rfind("getmax", 0) == 0 || l.rfind("cprintf", 0) == 0 || l.rfind("gotoxy", 0) == 0 ||
            l.rfind("textcolor", 0) == 0)
            continue;
        calls.push_back(l);
    }
    return calls;
}

TEST(StartUp, CallsInOrderWithTheAxesAndTheFirstModel) {
    std::string trace;
    EXPECT_EQ(run_keys(enter + esc, Adapter::vga, &trace), 0);
    const std::vector<std::string> calls = graphics_calls(trace);
    const std::vector<std::string> expected = {
        "getch -> 13",
        "registerbgidriver EGAVGA_driver -> 0",
        "initgraph 0 2 \"\" -> 9 2",
        "cleardevice",
        "setbkcolor 7",
        "setcolor 4",
        "setlinestyle 0 0 3",
        "moveto 0 0",
        "lineto 639 0",
        "lineto 639 479",
        "lineto 0 479",
        "lineto 0 0",
        "setcolor 1",
        "settextstyle 2 0 4",
        "setlinestyle 1 1 1",
        "line 319 239 319 1",
        "moveto 324 2",
        "outtext \"z\"",
        "line 319 239 1 423",
        "moveto 10 469",
        "outtext \"x\"",
        "line 319 239 639 423",
        "moveto 629 469",
        "outtext \"y\"",
        "setlinestyle 0 1 1",
        "outtextxy 219 469 \"Klavesa 'p' = napoveda\"",
        "setlinestyle 0 0 3",
        "setwritemode 1",
        // The model: twelve edges, each from the lower vertex to the higher.
        "line 319 239 297 251",  // 0-1
        "line 319 239 319 214",  // 0-3
        "line 319 239 340 251",  // 0-4
        "line 297 251 297 226",  // 1-2
        "line 297 251 319 263",  // 1-5
        "line 297 226 319 214",  // 2-3
        "line 297 226 319 239",  // 2-6
        "line 319 214 340 226",  // 3-7
        "line 340 251 319 263",  // 4-5
        "line 340 251 340 226",  // 4-7
        "line 319 263 319 239",  // 5-6
        "line 319 239 340 226",  // 6-7
        "getch -> 27",
        "closegraph",
        "_setcursortype 2",
    };
    const auto start = std::find(calls.begin(), calls.end(), "getch -> 13");
    ASSERT_NE(start, calls.end());
    EXPECT_EQ(std::vector<std::string>(start, calls.end()), expected);
}

struct AxisCase {
    std::string keys;
    Adapter adapter;
    std::string x_axis, y_axis;
};

TEST(StartUp, AxisEnds) {
    const AxisCase cases[] = {
        {"", Adapter::vga, "line 319 239 1 423", "line 319 239 639 423"},
        {"i0\r30\r", Adapter::vga, "line 319 239 1 239", "line 319 239 639 423"},     // alfa 0: horizontal
        {"i-3030\r", Adapter::vga, "line 319 239 1 54", "line 319 239 639 423"},      // the sum 54.8 truncated
        {"", Adapter::ega, "line 319 174 1 358", "line 319 174 639 358"},             // below the last row: clipped
        {"i90\r30\r", Adapter::vga, "line 319 239 1 32767", "line 319 239 639 423"},  // a huge tangent
    };
    for (const AxisCase& c : cases) {
        std::string trace;
        run_keys(c.keys + enter, c.adapter, &trace);
        const auto lines = lines_starting(trace, "line ");
        ASSERT_GE(lines.size(), 3u) << c.keys;
        EXPECT_EQ(lines[1], c.x_axis) << c.keys;
        EXPECT_EQ(lines[2], c.y_axis) << c.keys;
    }
}

TEST(Model, SecondDrawingRestoresEveryPixelAndAThirdBringsItBack) {
    test::start_picture();
    const std::vector<uint8_t> with_model = test::framebuffer();
    kresli();
    const std::vector<uint8_t> bare = test::framebuffer();
    EXPECT_NE(bare, with_model);
    kresli();
    EXPECT_EQ(test::framebuffer(), with_model);
    kresli();
    EXPECT_EQ(test::framebuffer(), bare);
}

size_t edges_drawn() {
    const std::string path = test::temp_dir() + "/trace";
    open_trace(path);
    kresli();
    close_trace();
    return lines_starting(test::read_file(path), "line ").size();
}

TEST(Model, OnlyTheUpperHalfOfTheAdjacencyMatrixCounts) {
    test::start_picture();
    EXPECT_EQ(edges_drawn(), 12u);
    for (int16_t value : {1, 5, -1}) {
        matsous[0][6] = value;  // above the diagonal: one more edge
        EXPECT_EQ(edges_drawn(), 13u) << value;
    }
    matsous[0][6] = 0;
    matsous[6][0] = 1;  // below: nothing
    matsous[7][1] = 0;
    EXPECT_EQ(edges_drawn(), 12u);
    matsous[0][1] = 0;  // one fewer
    EXPECT_EQ(edges_drawn(), 11u);
    matsous[2][2] = 1;  // on the diagonal: a line from the vertex to itself
    EXPECT_EQ(edges_drawn(), 12u);
    test::reset_program();
}

// What one key does to the model, applied to a fresh model for comparison.
struct Command {
    std::string keys;
    std::function<void()> action;
};

// Each key after a fresh start: the model as `action` leaves a fresh one, the picture still up,
// and `lines` line calls in all (the start-up's 3 axes and 12 edges, 24 more for a command's
// erase and redraw).
void expect_commands(const std::vector<Command>& commands, size_t lines) {
    for (const Command& c : commands) {
        const int key = static_cast<unsigned char>(c.keys.back());
        test::start_picture();
        c.action();
        float want[8][3];
        std::memcpy(want, matvrch, sizeof want);
        std::string trace;
        EXPECT_EQ(run_keys(enter + c.keys, Adapter::vga, &trace), 3) << "key " << key;
        EXPECT_EQ(std::memcmp(want, matvrch, sizeof want), 0) << "key " << key;
        EXPECT_EQ(screen.mode, Mode::graphics) << "key " << key;
        EXPECT_EQ(lines_starting(trace, "line ").size(), lines) << "key " << key;
    }
}

TEST(CommandLoop, BoundKeysInBothCasesAndAsScanCodes) {
    const auto rot = [](char osa, int16_t uhel) { return [=] { otoc3d(osa, uhel); }; };
    const auto move = [](int16_t osa, float d) { return [=] { posun3d(osa, d); }; };
    const auto scale = [](float f) { return [=] { zvec3d(f); }; };
    expect_commands(
        {
            {"x", rot('x', 10)},
            {"X", rot('x', 10)},
            {"y", rot('y', 10)},
            {"Y", rot('y', 10)},
            {"z", rot('z', 10)},
            {"Z", rot('z', 10)},
            {"w", move(0, 10)},
            {"W", move(0, 10)},
            {"s", move(0, -10)},
            {"S", move(0, -10)},
            {"h", move(1, 10)},
            {"H", move(1, 10)},
            {"n", move(1, -10)},
            {"N", move(1, -10)},
            {"q", move(2, 10)},
            {"Q", move(2, 10)},
            {"a", move(2, -10)},
            {"A", move(2, -10)},
            {"v", scale(1.1f)},
            {"V", scale(1.1f)},
            {"b", scale(1 / 1.1f)},
            {"B", scale(1 / 1.1f)},
            // Two-value keys: the 0 does nothing, the scan code is folded and looked up.
            {two(72), move(1, 10)},      // cursor up, "H"
            {two(81), move(2, 10)},      // page down, "Q"
            {two(83), move(0, -10)},     // delete, "S"
            {two(65), move(2, -10)},     // F7, "A"
            {two(66), scale(1 / 1.1f)},  // F8, "B"
            {two(86), scale(1.1f)},      // shift+F3, "V"
            {two(90), rot('z', 10)},     // shift+F7, "Z"
            {two(97), move(2, -10)},     // ctrl+F4, "a"
            {two(104), move(1, 10)},     // alt+F1, "h"
            {two(110), move(1, -10)},    // alt+F7, "n"
            {two(113), move(2, 10)},     // alt+F10, "q"
            {two(115), move(0, -10)},    // ctrl+left, "s"
            {two(118), scale(1.1f)},     // ctrl+page down, "v"
            {two(119), move(0, 10)},     // ctrl+home, "w"
            {two(120), rot('x', 10)},    // alt+1, "x"
            {two(122), rot('z', 10)},    // alt+3, "z"
        },
        3 + 12 + 24);
}

TEST(CommandLoop, UnboundKeysDoNothingAtAll) {
    std::vector<Command> keys;
    for (const std::string& k :
         {std::string("\r"), std::string(" "), std::string("1"), std::string("i"), std::string("o"),
          std::string("\003"), std::string("\032"), std::string("\377"), two(75), two(77), two(71), two(59), two(68)})
        keys.push_back({k, [] {}});
    expect_commands(keys, 3 + 12);
}

TEST(CommandLoop, EachCommandErasesTheOldModelAndDrawsTheNew) {
    std::string trace;
    run_keys(enter + "zwvbsxyqahn", Adapter::vga, &trace);
    const auto lines = lines_starting(trace, "line ");
    ASSERT_EQ(lines.size(), 3 + 12 + 11 * 24u);
    for (size_t k = 0; k < 11; ++k) {
        const size_t start = 3 + 12 + 24 * k;
        for (size_t e = 0; e < 12; ++e) EXPECT_EQ(lines[start + e], lines[start - 12 + e]) << "command " << k;
    }
}

struct StepCase {
    std::string steps;  // typed into the three step fields
    std::string keys;
    std::function<void()> action;
};

TEST(CommandLoop, StepsAsTheCommandsUseThem) {
    const StepCase cases[] = {
        {"10.7\r10\r1.1\r", "z", [] { otoc3d('z', 10); }},
        {"-7.9\r10\r1.1\r", "z", [] { otoc3d('z', -7); }},
        {".5\r10\r1.1\r", "z", [] {}},  // below one degree: 0
        {"40000"
         "10\r1.1\r",
         "z", [] { otoc3d('z', -25536); }},                // beyond 16 bits: the low 16 bits
        {"9e99\r10\r1.1\r", "z", [] {}},                   // no 64-bit truncation: 0 degrees
        {"10\r-10\r1.1\r", "w", [] { posun3d(0, -10); }},  // a negative step reverses
        {"10\r0\r1.1\r", "h", [] {}},
        {"10\r10\r1\r", "vb", [] {}},
        {"10\r10\r0\r", "b", [] {}},  // no finite shrink factor
        {"10\r10\r0\r", "v", [] { zvec3d(0); }},
        {"10\r10\r.5\r", "v", [] { zvec3d(0.5f); }},
    };
    for (const StepCase& c : cases) {
        test::start_picture();
        c.action();
        float want[8][3];
        std::memcpy(want, matvrch, sizeof want);
        EXPECT_EQ(run_keys("o" + c.steps + enter + c.keys), 3) << c.steps;
        EXPECT_EQ(std::memcmp(want, matvrch, sizeof want), 0) << c.steps << " " << c.keys;
    }
}

std::string cells(int row, int col, int n) {
    std::string s;
    for (int c = col - 1; c < col - 1 + n; ++c) s += static_cast<char>(screen.cells[row - 1][c].ch);
    return s;
}

TEST(HelpScreen, EscEndsAtOnceInTextModeWithTheCursorHidden) {
    std::string trace;
    EXPECT_EQ(run_keys(esc, Adapter::vga, &trace), 0);
    EXPECT_EQ(screen.mode, Mode::text);
    EXPECT_EQ(screen.cursor, CursorShape::none);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(cells(r, 1, 80), std::string(80, ' '));
    EXPECT_TRUE(lines_starting(trace, "initgraph").empty());
    EXPECT_EQ(lines_starting(trace, "exit"), std::vector<std::string>{"exit 0"});
}

struct Edit {
    std::string keys;
    const char* alfa;  // as shown at column 73 of rows 7 and 8
    const char* beta;
    const char* jx;      // as shown at column 63 of row 10
    CursorShape cursor;  // hidden again after the edit, shown while a field still waits
};

TEST(HelpScreen, AngleEdits) {
    constexpr CursorShape none = CursorShape::none;
    const Edit cases[] = {
        {"i045030\r", " 45", " 30", "0.85560", none},            // three digits move on without Enter
        {"I45\r0\r", " 45", "  0", "0.00000", none},             // two digits and Enter; the capital works
        {"i\r\r\r45\r0\r", " 45", "  0", "0.00000", none},       // Enter in an empty field stays there
        {"ix", " 30", " 30", "0.81650", none},                   // a letter: both unchanged, no further key
        {two(73) + "10\r20\r", " 10", " 20", "0.83342", none},   // page up opens the editor
        {two(105) + "10\r20\r", " 10", " 20", "0.83342", none},  // alt+F2 too
        {"i-10-10\r", "-10", "-10", "0.71802", none},
        {"i999", "999", "   ", "0.81650", CursorShape::normal},  // the width ends the field; BETA waits
    };
    for (const Edit& c : cases) {
        EXPECT_EQ(run_keys(c.keys), 3) << c.keys;
        EXPECT_EQ(cells(7, 73, 3), c.alfa) << c.keys;
        EXPECT_EQ(cells(8, 73, 3), c.beta) << c.keys;
        EXPECT_EQ(cells(10, 63, 7), c.jx) << c.keys;
        EXPECT_EQ(screen.cursor, c.cursor) << c.keys;
    }
}

TEST(HelpScreen, StepEditsAndTheDroppedKey) {
    struct StepEdit {
        std::string keys;
        const char *otoceni, *posunuti, *zvetseni;
    } cases[] = {
        {"o5\r2.5\r1.5\r", "5.00 ", "2.50 ", "1.50 "},
        {"O123451234512345x", "12345.00", "12345.00", "12345.00"},  // widths, then one key dropped
        {two(79) + "1\r2\r3\r", "1.00 ", "2.00 ", "3.00 "},         // end opens the step editor
        {"oa", "10.00", "10.00", "1.10 "},                          // a letter leaves all three
        {"o9e99\r1\r1\r", "inf  ", "1.00 ", "1.00 "},  // nothing of the echo is left beside a shorter value
    };
    for (const StepEdit& c : cases) {
        EXPECT_EQ(run_keys(c.keys), 3) << c.keys;
        EXPECT_EQ(cells(16, 59, static_cast<int>(std::strlen(c.otoceni))), c.otoceni) << c.keys;
        EXPECT_EQ(cells(17, 59, static_cast<int>(std::strlen(c.posunuti))), c.posunuti) << c.keys;
        EXPECT_EQ(cells(18, 59, static_cast<int>(std::strlen(c.zvetseni))), c.zvetseni) << c.keys;
    }
    // The key after a field ended by its width is dropped: here the "p" that would do nothing.
    EXPECT_EQ(run_keys("o111112222233333"
                       "p"
                       "\r"),
              3);
    EXPECT_EQ(screen.mode, Mode::graphics);
}

TEST(HelpScreen, AShorterValueLeavesNothingOfTheLongerOneBeforeIt) {
    const std::string huge = "o1e38\r1\r1\r";  // 99999996802856924650656260769173209088.00 runs on into row 17
    struct Shorter {
        std::string keys;
        int row, col;
        std::string text;  // up to the end of the row
    } cases[] = {
        {"i270\r270\ri30\r30\r", 10, 40, "Jednotkovy vektor Jx = 0.81650"},  // after 3.01511
        {"o99999\r99999\r99999\ro1\r1\r1\r", 16, 40, "otacet    ? (10) : 1.00"},
        {"o99999\r99999\r99999\ro1\r1\r1\r", 18, 40, "zvetsovat ? (1.1): 1.00"},
        {"o0.001\r1\r1\r", 16, 40, "otacet    ? (10) : 0.00"},  // the echo's last digit too
        {huge + "o1\r1\r1\r", 16, 40, "otacet    ? (10) : 1.00"},
        {huge + "o1\r1\r1\r", 17, 1, std::string(19, ' ') + "I"},  // the 19 cells it ran on are blank
    };
    for (const Shorter& c : cases) {
        EXPECT_EQ(run_keys(c.keys), 3) << c.keys;
        const int width = 81 - c.col;
        const std::string shown = cells(c.row, c.col, width);
        EXPECT_EQ(c.col == 1 ? shown.substr(0, 21) : shown,
                  c.text + std::string((c.col == 1 ? 21 : width) - c.text.size(), ' '))
            << c.keys;
    }
}

TEST(HelpScreen, VisitsKeepTheSettingsAndTheModel) {
    run_keys(enter + "zz");
    const std::vector<uint8_t> turned = test::framebuffer();
    run_keys(enter + "zzp" + enter);  // back to the help screen and straight on
    EXPECT_EQ(test::framebuffer(), turned);
    run_keys(enter + "p" + two(73) + "20\r10\r" + "o2\r3\r4\r");
    EXPECT_EQ(screen.mode, Mode::text);
    run_keys(enter + "p" + "i20\r10\r" + "o2\r3\r4\r" + enter + "p");  // a second visit shows them
    EXPECT_EQ(cells(7, 73, 3), " 20");
    EXPECT_EQ(cells(8, 73, 3), " 10");
    EXPECT_EQ(cells(16, 59, 4), "2.00");
    EXPECT_EQ(cells(18, 59, 4), "4.00");
    EXPECT_EQ(screen.cursor, CursorShape::none);
    std::string trace;
    EXPECT_EQ(run_keys(enter + "p" + esc, Adapter::vga, &trace), 0);  // ends from the help screen
    EXPECT_EQ(screen.mode, Mode::text);
    EXPECT_TRUE(lines_starting(trace, "_setcursortype 2").empty());
}

}  // namespace
}  // namespace dravenok
