// The text console: output with its control characters, wrapping and scrolling; formatted
// input with its echo, skipping and pending character; the key read.
#include "pc/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pc/screen.h"
#include "support.h"

namespace dravenok {
namespace {

std::string keys_buffer;

void type(const std::string& keys) {
    reset_console();
    test::use_machine();
    keys_buffer = keys;
    set_headless_input(reinterpret_cast<const unsigned char*>(keys_buffer.data()), keys_buffer.size());
}

std::string row_text(int row, int col = 1, int n = 80) {
    std::string s;
    for (int c = col - 1; c < col - 1 + n; ++c) s += static_cast<char>(screen.cells[row - 1][c].ch);
    return s;
}

std::pair<int, int> cursor() { return {screen.cursor_col + 1, screen.cursor_row + 1}; }

TEST(Console, OutputControlCharacters) {
    type("");
    textbackground(0);
    clrscr();
    textcolor(14);
    gotoxy(10, 3);
    cprintf("ab\ncd");  // "\n" goes down in the same column
    EXPECT_EQ(row_text(3, 10, 2), "ab");
    EXPECT_EQ(row_text(4, 12, 2), "cd");
    cprintf("\rX");  // "\r" to column 1
    EXPECT_EQ(row_text(4, 1, 1), "X");
    cprintf("   \b\b\b");  // blanks, then back over them without erasing
    EXPECT_EQ(cursor(), std::pair(2, 4));
    gotoxy(1, 1);
    cprintf("\b\a");  // nothing left of column 1; the bell shows nothing
    EXPECT_EQ(cursor(), std::pair(1, 1));
    EXPECT_EQ(screen.cells[3][0].fg, 14);
    EXPECT_EQ(screen.cells[3][0].bg, 0);
    gotoxy(81, 1);  // off the screen: ignored
    gotoxy(0, 5);
    gotoxy(5, 26);
    EXPECT_EQ(cursor(), std::pair(1, 1));
    EXPECT_EQ(cprintf("%30sD%2.2f|%3d", " ", 1.1, 30), 30 + 1 + 4 + 1 + 3);
    EXPECT_EQ(row_text(1, 31, 10), "D1.10| 30 ");
}

TEST(Console, TextWrapsAtTheLastColumnAndScrollsAtTheBottom) {
    type("");
    clrscr();
    gotoxy(79, 1);
    cprintf("abc");
    EXPECT_EQ(row_text(1, 79, 2), "ab");
    EXPECT_EQ(row_text(2, 1, 1), "c");
    gotoxy(1, 25);
    cprintf("last");
    gotoxy(1, 1);
    cprintf("top");
    gotoxy(80, 25);
    cprintf("Z");  // the last cell: the screen scrolls up a row
    EXPECT_EQ(cursor(), std::pair(1, 25));
    EXPECT_EQ(row_text(24, 1, 4), "last");
    EXPECT_EQ(row_text(24, 80, 1), "Z");
    EXPECT_EQ(row_text(1, 1, 1), "c");
    EXPECT_EQ(row_text(25), std::string(80, ' '));
    cprintf("\n");
    EXPECT_EQ(row_text(23, 1, 4), "last");
}

struct Field {
    std::string keys;
    int converted;
    double value;      // stored, when converted
    int next;          // the next key read after the field, -1 when none is left
    const char* echo;  // the field's cells after it, from where it started
    int col_after;     // the cursor's column after it: past every key read and echoed, or 1
                       // where the Enter that ended it was echoed
};

// Types each case into a field at (col, row) and checks the value, the echo and the next key.
template <class T, size_t N>
void check_fields(const Field (&cases)[N], const char* format, int col, int row) {
    for (const Field& c : cases) {
        type(c.keys);
        clrscr();
        gotoxy(col, row);
        T v = 0;
        EXPECT_EQ(cscanf(format, &v), c.converted) << c.keys;
        EXPECT_EQ(v, c.converted ? static_cast<T>(c.value) : T{0}) << c.keys;
        EXPECT_EQ(row_text(row, col, static_cast<int>(std::string(c.echo).size())), c.echo) << c.keys;
        EXPECT_EQ(cursor(), std::pair(c.col_after, row)) << c.keys;
        if (c.next >= 0)
            EXPECT_EQ(getch(), c.next) << c.keys;
        else
            EXPECT_THROW(getch(), ProgramExit) << c.keys;  // nothing pending, no key left
    }
}

TEST(Console, IntegerFields) {
    const Field cases[] = {
        {"45\r", 1, 45, '\r', "45", 1},
        {"123", 1, 123, -1, "123", 76},     // the width ends the field
        {"1234", 1, 123, '4', "123 ", 76},  // the fourth key is not read yet
        {"-99", 1, -99, -1, "-99", 76},
        {"+7\r", 1, 7, '\r', "+7", 1},
        {"\r\r\n45\r", 1, 45, '\r', "45", 1},  // line ends before the field: skipped, not echoed
        {"  7\r", 1, 7, '\r', "  7", 1},       // blanks are skipped but echoed
        {"a", 0, 0, 'a', "a", 74},             // not a number: unchanged, echoed, pending
        {"-x", 0, 0, 'x', "-x", 75},
        {"7-", 1, 7, '-', "7-", 75},
        {std::string("\0H", 2), 0, 0, 0, "", 74},  // a two-value key ends it
    };
    check_fields<int16_t>(cases, "%3d", 73, 7);
}

TEST(Console, FloatFields) {
    const Field cases[] = {
        {"10.7\r", 1, 10.7f, '\r', "10.7", 1},
        {"1.1\r", 1, 1.1f, '\r', "1.1", 1},
        {"12345", 1, 12345, -1, "12345", 64},
        {"-.5\r", 1, -0.5, '\r', "-.5", 1},
        {"5.\r", 1, 5, '\r', "5.", 1},
        {"1e3\r", 1, 1000, '\r', "1e3", 1},
        {"2E-2\r", 1, 2e-2f, '\r', "2E-2", 1},
        {"1.5e-3", 1, 1.5, '3', "1.5e-", 64},  // five characters; the number is its longest prefix
        {"1e\r", 1, 1, '\r', "1e", 1},
        {"1.2.", 1, 1.2f, '.', "1.2.", 63},
        {"9e99\r", 1, INFINITY, '\r', "9e99", 1},  // beyond the float range, as the conversion gives it
        {"1e-45", 1, 1e-45f, -1, "1e-45", 64},
        {".\r", 0, 0, '\r', ".", 1},
        {"+x", 0, 0, 'x', "+x", 61},
        {"e5", 0, 0, 'e', "e", 60},
    };
    check_fields<float>(cases, "%5f", 59, 16);
}

TEST(Console, AFieldEndedByItsPendingCharacterReadsNothingMore) {
    type("x");
    int16_t a = 1, b = 2;
    EXPECT_EQ(cscanf("%3d", &a), 0);
    EXPECT_EQ(cscanf("%3d", &b), 0);  // ends at once on the pending "x"
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(getch(), 'x');
}

// Any byte typed into a field leaves a defined state: the cursor on the screen, a value that
// only digits can change.
TEST(Console, EveryByteInEveryField) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string keys = std::string(1, static_cast<char>(byte)) + "5\r";
        type(keys);
        clrscr();
        gotoxy(73, 7);
        int16_t i = -1;
        cscanf("%3d", &i);
        ASSERT_TRUE(screen.cursor_col >= 0 && screen.cursor_col < 80 && screen.cursor_row >= 0 &&
                    screen.cursor_row < 25);
        type(keys);
        gotoxy(59, 18);
        float f = -1;
        cscanf("%5f", &f);
        ASSERT_TRUE(screen.cursor_col >= 0 && screen.cursor_col < 80 && screen.cursor_row >= 0 &&
                    screen.cursor_row < 25);
        const bool digit = byte >= '0' && byte <= '9';
        if (!digit && byte != ' ' && !(byte >= 9 && byte <= 13) && byte != '+' && byte != '-' && byte != '.') {
            EXPECT_EQ(i, -1) << byte;
            EXPECT_EQ(f, -1.0f) << byte;
        }
    }
}

}  // namespace
}  // namespace dravenok
