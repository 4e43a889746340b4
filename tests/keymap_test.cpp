// The key values of a host's key press (the window's and the web page's), against the PC's
// keyboard tables: 0 and the scan code for a key without a character code, the control
// characters of Enter, Esc, Backspace and Tab, Alt with a letter or digit as the scan code of
// its key, Ctrl with a letter as its control code, and which presses leave their text to type.
#include "keys/keymap.h"

#include <gtest/gtest.h>

#include <vector>

namespace dravenok {
namespace {

constexpr Modifiers none{}, shift{.shift = true}, ctrl{.ctrl = true}, alt{.alt = true};
constexpr Modifiers ctrl_alt{.ctrl = true, .alt = true}, shift_ctrl{.shift = true, .ctrl = true};

struct Case {
    const char* what;
    PressedKey press;
    std::vector<int> values;
    bool typing;
};

const Case cases[] = {
    // Keys without a character code; Alt wins over Ctrl, Ctrl over Shift.
    {"Up", {Key::up, 0, 0, none}, {0, 72}, true},
    {"Shift+F1", {Key::f1, 0, 0, shift}, {0, 84}, true},
    {"Ctrl+Left", {Key::left, 0, 0, ctrl}, {0, 115}, false},
    {"Alt+Delete", {Key::del, 0, 0, alt}, {0, 163}, false},
    {"Ctrl+Alt+Home", {Key::home, 0, 0, ctrl_alt}, {0, 151}, false},
    {"Shift+Ctrl+F10", {Key::f10, 0, 0, shift_ctrl}, {0, 103}, false},
    {"AltGr+Page Down", {Key::page_down, 0, 0, alt, true}, {0, 161}, true},
    // The four keys with a control character give it whatever the modifiers.
    {"Enter", {Key::enter, 0, 0, none}, {13}, true},
    {"Ctrl+Enter", {Key::enter, 0, 0, ctrl}, {13}, false},
    {"Shift+Esc", {Key::escape, 0, 0, shift}, {27}, true},
    {"Alt+Backspace", {Key::backspace, 0, 0, alt}, {8}, false},
    {"Ctrl+Tab", {Key::tabulator, 0, 0, ctrl}, {9}, false},
    // Alt takes the letter or digit of the key's place, whatever it types.
    {"Alt+X", {Key::none, U'x', 'x', alt}, {0, 45}, false},
    {"Alt+Shift+X", {Key::none, U'X', 'X', {.shift = true, .alt = true}}, {0, 45}, false},
    {"Alt at Q's place typing a", {Key::none, U'a', 'q', alt}, {0, 16}, false},
    {"Alt+1", {Key::none, U'1', '1', alt}, {0, 120}, false},
    {"Alt+0", {Key::none, U'0', '0', alt}, {0, 129}, false},
    {"Ctrl+Alt+M", {Key::none, U'm', 'm', ctrl_alt}, {0, 50}, false},
    {"Alt+;", {Key::none, U';', ';', alt}, {}, false},
    {"Alt with a key of no place", {Key::none, U'\u00e9', 0, alt}, {}, false},
    // AltGr is no Alt for a key that types: its text is the value.
    {"AltGr+Q", {Key::none, U'q', 'q', alt, true}, {}, true},
    // Ctrl takes the letter the key stands for, in either case.
    {"Ctrl+A", {Key::none, U'a', 'a', ctrl}, {1}, false},
    {"Ctrl+Shift+C", {Key::none, U'C', 'c', shift_ctrl}, {3}, false},
    {"Ctrl at Q's place typing a", {Key::none, U'a', 'q', ctrl}, {1}, false},
    {"Ctrl+Z", {Key::none, U'z', 'z', ctrl}, {26}, false},
    {"Ctrl+AltGr+Z", {Key::none, U'z', 'z', ctrl_alt, true}, {26}, false},
    {"Ctrl+1", {Key::none, U'1', '1', ctrl}, {}, false},
    {"Ctrl+[", {Key::none, U'[', '[', ctrl}, {}, false},
    {"Ctrl with a non-ASCII letter", {Key::none, U'\u00e9', 0, ctrl}, {}, false},
    // Anything else types.
    {"a", {Key::none, U'a', 'a', none}, {}, true},
    {"Shift+A", {Key::none, U'A', 'a', shift}, {}, true},
    {"a key of nothing", {Key::none, 0, 0, none}, {}, true},
};

TEST(Keymap, PressValuesFollowThePcKeyboard) {
    for (const Case& c : cases) {
        const PressValues v = press_values(c.press);
        EXPECT_EQ(std::vector<int>(v.value, v.value + v.count), c.values) << c.what;
        EXPECT_EQ(v.typing, c.typing) << c.what;
    }
}

}  // namespace
}  // namespace dravenok
