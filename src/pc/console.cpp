// The text console.
#include "pc/console.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "pc/runtime.h"
#include "pc/screen.h"
#include "pc/trace.h"
#include "system/report.h"

namespace dravenok {
namespace {

struct Console {
    uint8_t fg = 7;
    uint8_t bg = 0;
    int pending = -1;  // the character a field left for the next key read, or -1
};
Console console;

void move_cursor(int col, int row) {
    screen.mark_cell(screen.cursor_col, screen.cursor_row);
    screen.cursor_col = col;
    screen.cursor_row = row;
    screen.mark_cell(col, row);
}

void scroll_up() {
    for (int r = 1; r < text_rows; ++r) screen.cells[r - 1] = screen.cells[r];
    screen.cells[text_rows - 1].fill(Cell{' ', console.fg, console.bg});
    screen.mark_all();
}

void line_feed() {
    if (screen.cursor_row == text_rows - 1)
        scroll_up();
    else
        move_cursor(screen.cursor_col, screen.cursor_row + 1);
}

void put_char(unsigned char c) {
    switch (c) {
        case '\a': return;
        case '\b':
            if (screen.cursor_col > 0) move_cursor(screen.cursor_col - 1, screen.cursor_row);
            return;
        case '\n': line_feed(); return;
        case '\r': move_cursor(0, screen.cursor_row); return;
        default: break;
    }
    screen.cells[screen.cursor_row][screen.cursor_col] = Cell{c, console.fg, console.bg};
    screen.mark_cell(screen.cursor_col, screen.cursor_row);
    if (screen.cursor_col < text_cols - 1) {
        move_cursor(screen.cursor_col + 1, screen.cursor_row);
    } else {
        move_cursor(0, screen.cursor_row);
        line_feed();
    }
}

// A key for formatted input; a key fresh from the keyboard is echoed unless it is a skipped
// line end (echoed, "\r" and "\n" would carry the rest of the field off its place).
struct Key {
    int value;
    bool fresh;
};

Key next_key() {
    if (console.pending >= 0) {
        Key k{console.pending, false};
        console.pending = -1;
        return k;
    }
    return Key{read_keyboard(), true};
}

void echo(const Key& k) {
    if (k.fresh) put_char(static_cast<unsigned char>(k.value));
}

// Which characters extend a field: an optional sign and digits for "d"; for "f" also a point
// and an exponent. `text` is the field so far.
bool extends_field(char conv, const std::string& text, int c) {
    const bool digit = c >= '0' && c <= '9';
    const bool sign = c == '+' || c == '-';
    if (text.empty()) return digit || sign || (conv == 'f' && c == '.');
    if (digit) return true;
    if (conv == 'd') return false;
    const size_t e = text.find_first_of("eE");
    if (e == std::string::npos) {
        const bool has_digits = text.find_first_of("0123456789") != std::string::npos;
        if (c == '.') return text.find('.') == std::string::npos;
        return (c == 'e' || c == 'E') && has_digits;
    }
    return sign && e == text.size() - 1;
}

// The width of a "%Nd" or "%Nf" format whose conversion is `conv` (no N: unbounded); false for
// any other format.
bool field_width(const char* format, char conv, long& width) {
    const char* p = format;
    if (*p++ != '%') return false;
    width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    if (*p != conv || p[1] != '\0') return false;
    if (width == 0) width = 1L << 20;
    return true;
}

// Reads one field for "%Nd" or "%Nf" into `text`; false when the format is not one of these or
// `conv` differs.
bool scan_field(const char* format, char conv, std::string& text) {
    long width;
    if (!field_width(format, conv, width)) return false;

    Key k = next_key();
    while (k.value == ' ' || (k.value >= '\t' && k.value <= '\r')) {
        if (k.value != '\r' && k.value != '\n') echo(k);
        k = next_key();
    }
    while (true) {
        if (!extends_field(conv, text, k.value)) {
            echo(k);
            console.pending = k.value;
            break;
        }
        echo(k);
        text += static_cast<char>(k.value);
        if (static_cast<long>(text.size()) == width) break;
        k = next_key();
    }
    return true;
}

// The number at the start of a field: its longest prefix that is a number ("1e" reads as 1).
std::string number_prefix(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && !(text[end - 1] >= '0' && text[end - 1] <= '9') && text[end - 1] != '.') --end;
    std::string n = text.substr(0, end);
    return n.find_first_of("0123456789") == std::string::npos ? std::string() : n;
}

// The number of a field whose every character is `text`: false when the field would stop
// before its end (a character that cannot belong to it, or the width reached) or holds no digit.
bool whole_field(const char* format, char conv, std::string_view text, std::string& number) {
    long width;
    if (!field_width(format, conv, width) || text.empty() || static_cast<long>(text.size()) > width) return false;
    std::string field;
    for (const char c : text) {
        if (!extends_field(conv, field, static_cast<unsigned char>(c))) return false;
        field += c;
    }
    number = number_prefix(field);
    return !number.empty();
}

// The value of a field's number, and the conversion of each value type: %d or %f.
void store(const std::string& number, int16_t& value) {
    value = static_cast<int16_t>(std::strtol(number.c_str(), nullptr, 10));
}
void store(const std::string& number, float& value) { value = std::strtof(number.c_str(), nullptr); }
template <class T>
constexpr char conversion = std::is_same_v<T, float> ? 'f' : 'd';

template <class T>
bool scan_text_as(const char* format, std::string_view text, T& value) {
    std::string number;
    if (!whole_field(format, conversion<T>, text, number)) return false;
    store(number, value);
    return true;
}

template <class T>
int cscanf_as(const char* format, T* value) {
    std::string text;
    int converted = 0;
    if (scan_field(format, conversion<T>, text)) {
        const std::string n = number_prefix(text);
        if (!n.empty()) {
            store(n, *value);
            converted = 1;
        }
    }
    trace("cscanf", Quoted{format}, Results{}, converted);
    return converted;
}

}  // namespace

bool scan_text(const char* format, std::string_view text, int16_t& value) { return scan_text_as(format, text, value); }
bool scan_text(const char* format, std::string_view text, float& value) { return scan_text_as(format, text, value); }

void reset_console() {
    console = Console{};
    screen.reset_text();
    screen.cursor = CursorShape::normal;
}

void clrscr() {
    trace("clrscr");
    for (auto& row : screen.cells) row.fill(Cell{' ', console.fg, console.bg});
    screen.mark_all();
    move_cursor(0, 0);
}

void textcolor(int colour) {
    trace("textcolor", colour);
    console.fg = static_cast<uint8_t>(colour & 15);
}

void textbackground(int colour) {
    trace("textbackground", colour);
    console.bg = static_cast<uint8_t>(colour & 7);
}

void gotoxy(int x, int y) {
    trace("gotoxy", x, y);
    if (x >= 1 && x <= text_cols && y >= 1 && y <= text_rows) move_cursor(x - 1, y - 1);
}

void _setcursortype(int shape) {
    trace("_setcursortype", shape);
    if (shape == 0) screen.cursor = CursorShape::none;
    if (shape == 2) screen.cursor = CursorShape::normal;
    screen.mark_cell(screen.cursor_col, screen.cursor_row);
}

int cprintf(const char* format, ...) {
    va_list args;
    if (trace_file) {
        va_start(args, format);
        trace_format_call("cprintf", format, args);
        va_end(args);
    }
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    for (char c : text) put_char(static_cast<unsigned char>(c));
    return static_cast<int>(text.size());
}

int cscanf(const char* format, int16_t* value) { return cscanf_as(format, value); }
int cscanf(const char* format, float* value) { return cscanf_as(format, value); }

int getch() {
    int key;
    if (console.pending >= 0) {
        key = console.pending;
        console.pending = -1;
    } else {
        key = read_keyboard();
    }
    trace("getch", Results{}, key);
    return key;
}

}  // namespace dravenok
