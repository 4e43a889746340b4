// Code page 437, the PC's character set: its characters as Unicode, and back.
#pragma once

#include <string>

namespace dravenok {

// The Unicode character shown for each code; code 0 shows as a blank.
extern const char16_t cp437_unicode[256];

// The code of a Unicode character, or -1 where code page 437 has none.
int unicode_to_cp437(char32_t c);

// Appends `c` to `out` in UTF-8 (one to four bytes).
void append_utf8(std::string& out, char32_t c);

// The character of UTF-8 text at `p`, which moves past it (not past the terminating zero,
// which reads as 0).
char32_t read_utf8(const char*& p);

}  // namespace dravenok
