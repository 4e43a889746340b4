// Fuzz target of the key mapping the window and the web page share: the scan codes of named
// keys with any modifiers, Alt with any character, the values of any key press, and typed
// UTF-8 text read character by character into code page 437. (The window's SDL key translation
// and the page's browser events are tied to their libraries and stay out.) Each input byte is
// a key and modifiers and an Alt character, with the next a press; the whole input is also the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "keys/keymap.h"
#include "pc/cp437.h"

namespace {

void fail(const char* what, size_t at) {
    std::fprintf(stderr, "dravenok_fuzz_keymap: %s (input byte %zu)\n", what, at);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using dravenok::Key;
    using dravenok::Modifiers;
    constexpr int keys = static_cast<int>(Key::f10) + 1;
    for (size_t i = 0; i < size; ++i) {
        const Key key = static_cast<Key>(data[i] % keys);
        const int bits = data[i] / keys % 8;
        const Modifiers m{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
        const int scan = dravenok::scan_code(key, m);
        if (scan < 1 || scan > 255) fail("a scan code out of range", i);
        // Alt wins over Ctrl, Ctrl over Shift.
        const Modifiers winner{.shift = m.shift && !m.ctrl && !m.alt, .ctrl = m.ctrl && !m.alt, .alt = m.alt};
        if (scan != dravenok::scan_code(key, winner)) fail("modifiers combined other than one winning", i);
        if (m.alt && scan == dravenok::scan_code(key, {})) fail("Alt with a key gives the plain key", i);

        const char c = static_cast<char>(data[i]);
        const int alt = dravenok::alt_scan_code(c);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'), digit = c >= '0' && c <= '9';
        if ((letter || digit) != (alt >= 1 && alt <= 255) || (!letter && !digit && alt != -1))
            fail("an Alt scan code for a character that is not a letter or digit, or none for one", i);
        if (letter && alt != dravenok::alt_scan_code(static_cast<char>(c ^ 0x20))) fail("Alt depends on case", i);

        const uint8_t next = i + 1 < size ? data[i + 1] : 0;
        const dravenok::PressedKey press{static_cast<Key>(next % (static_cast<int>(Key::none) + 1)),
                                         static_cast<char32_t>(data[i]),
                                         c,
                                         {(next & 32) != 0, (next & 64) != 0, (next & 128) != 0},
                                         (bits & 1) != 0};
        const dravenok::PressValues v = dravenok::press_values(press);
        const bool pair = v.count == 2 && v.value[0] == 0 && v.value[1] >= 1 && v.value[1] <= 255;
        if (v.count != 0 && !pair && !(v.count == 1 && v.value[0] >= 1 && v.value[0] <= 255))
            fail("a press gave other than a character code or 0 and a scan code", i);
    }

    std::vector<char> text(data, data + size);
    text.push_back(0);
    const char* end = text.data() + size;
    for (const char* p = text.data(); *p;) {
        const char* before = p;
        const char32_t ch = dravenok::read_utf8(p);
        if (p <= before || p > before + 4 || p > end)
            fail("the reader did not move by one character", before - text.data());
        const int code = dravenok::unicode_to_cp437(ch);
        if (code == 0 || code < -1 || code > 255 || (code > 0 && dravenok::cp437_unicode[code] != ch))
            fail("a code page 437 code that does not show the character", before - text.data());
    }
    return 0;
}
