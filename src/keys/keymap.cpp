// The PC's key values of a key press: scan codes (rows follow Key's order; columns: plain,
// Shift, Ctrl, Alt), the control characters of the four keys that have one, the Alt and Ctrl
// letters.
#include "keys/keymap.h"

namespace dravenok {
namespace {

constexpr short codes[][4] = {
    {72, 72, 141, 152},  // up
    {80, 80, 145, 160},  // down
    {75, 75, 115, 155},  // left
    {77, 77, 116, 157},  // right
    {71, 71, 119, 151},  // home
    {79, 79, 117, 159},  // end
    {73, 73, 132, 153},  // page up
    {81, 81, 118, 161},  // page down
    {82, 82, 146, 162},  // insert
    {83, 83, 147, 163},  // delete
    {59, 84, 94, 104},   // F1
    {60, 85, 95, 105},   // F2
    {61, 86, 96, 106},   // F3
    {62, 87, 97, 107},   // F4
    {63, 88, 98, 108},   // F5
    {64, 89, 99, 109},   // F6
    {65, 90, 100, 110},  // F7
    {66, 91, 101, 111},  // F8
    {67, 92, 102, 112},  // F9
    {68, 93, 103, 113},  // F10
};
static_assert(sizeof codes / sizeof codes[0] == static_cast<int>(Key::f10) + 1);

// Alt with a letter: the scan code of the letter's key, a to z.
constexpr short letter_codes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace

int scan_code(Key key, Modifiers m) {
    const auto& row = codes[static_cast<int>(key)];
    // Alt wins over Ctrl, Ctrl over Shift, as the PC's keyboard routine did.
    return row[m.alt ? 3 : m.ctrl ? 2 : m.shift ? 1 : 0];
}

int alt_scan_code(char c) {
    if (c >= 'a' && c <= 'z') return letter_codes[c - 'a'];
    if (c >= 'A' && c <= 'Z') return letter_codes[c - 'A'];
    if (c >= '1' && c <= '9') return 120 + (c - '1');
    if (c == '0') return 129;
    return -1;
}

PressValues press_values(const PressedKey& press) {
    PressValues out;
    const Modifiers m = press.mods;
    const bool alt = m.alt && !press.alt_gr;
    out.typing = !m.ctrl && !alt;
    auto put = [&](int value) { out.value[out.count++] = value; };
    switch (press.key) {
        case Key::none: break;
        case Key::enter: put(13); return out;
        case Key::escape: put(27); return out;
        case Key::backspace: put(8); return out;
        case Key::tabulator: put(9); return out;
        default:
            put(0);
            put(scan_code(press.key, m));
            return out;
    }
    if (alt) {
        if (const int scan = alt_scan_code(press.place); scan >= 0) {
            put(0);
            put(scan);
        }
    } else if (m.ctrl) {
        const char32_t c = press.character;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) put(static_cast<int>(c & 31));
    }
    return out;
}

}  // namespace dravenok
