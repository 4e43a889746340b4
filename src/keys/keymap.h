// The PC keyboard's codes for keys without a character code, for the hosts that see keys by
// name (the window and the web page): such a key reaches the program as 0 and then the scan
// code looked up here, with its Shift, Ctrl and Alt variants.
#pragma once

namespace dravenok {

enum class Key {
    up, down, left, right, home, end, page_up, page_down, insert, del,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10,
};

struct Modifiers {
    bool shift = false, ctrl = false, alt = false;
};

// The scan code of `key` with these modifiers.
int scan_code(Key key, Modifiers m);

// The scan code of Alt with a letter (a-z, either case) or a digit, or -1 for other characters.
int alt_scan_code(char c);

}  // namespace dravenok
