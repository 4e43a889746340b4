// The PC's bitmap fonts in code page 437, generated at build time from the console fonts:
// the text screen's 8x16 glyphs and the graphics layer's built-in 8x8 glyphs.
// One byte per glyph row, bit 7 the leftmost pixel.
#pragma once

namespace dravenok {

extern const unsigned char font8x16[256][16];
extern const unsigned char font8x8[256][8];

}  // namespace dravenok
