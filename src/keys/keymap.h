// The PC key values of a host's key press, for the hosts that see keys by name (the window
// and the web page): each turns its library's event into a PressedKey and asks press_values.
// A key without a character code reaches the program as 0 and then its scan code, with its
// Shift, Ctrl and Alt variants; the scan codes are looked up here for the terminal too.
#pragma once

namespace dravenok {

enum class Key {
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    del,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    // Those whose value is a control character (not `tab`, which curses defines as a macro).
    enter,
    escape,
    backspace,
    tabulator,
    none,  // a key known by the character it stands for, or by nothing
};

struct Modifiers {
    bool shift = false, ctrl = false, alt = false;
};

// The scan code of `key` (up to F10) with these modifiers.
int scan_code(Key key, Modifiers m);

// The scan code of Alt with a letter (a-z, either case) or a digit, or -1 for other characters.
int alt_scan_code(char c);

// A key press as a host saw it, in no library's terms.
struct PressedKey {
    Key key = Key::none;
    char32_t character = 0;  // the character the key stands for, which Ctrl takes; 0 for none
    char place = 0;          // the letter or digit of the key's place, which Alt takes; 0 for none
    Modifiers mods;
    bool alt_gr = false;  // the Alt held is AltGr, which types characters: no Alt for them
};

struct PressValues {
    int count = 0;
    int value[2] = {};
    bool typing = false;  // the characters the press types are values too, in code page 437
};

// The values the PC's keyboard read gives for `press`, in this order of rules: a key up to F10
// 0 and its scan code; Enter 13, Esc 27, Backspace 8, Tab 9, whatever the modifiers; Alt (not
// AltGr) 0 and the scan code of the place's letter or digit, else nothing; Ctrl a letter's
// control code 1-26 (either case), else nothing. `typing` unless Ctrl or Alt (not AltGr) is held.
PressValues press_values(const PressedKey& press);

}  // namespace dravenok
