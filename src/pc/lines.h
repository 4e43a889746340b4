// The graphics library's line drawer, inside the library: one entry for a whole line, which
// the library calls with its own settings. Nothing else in the PC draws lines.
#pragma once

#include "pc/screen.h"

namespace dravenok {

// The line from (x1, y1) to (x2, y2) into `target`'s pixels and its changed rectangle, clipped
// to its width and height: DOTTED_LINE or else solid, THICK_WIDTH (3 pixels across the line's
// direction) or else one pixel, XOR_PUT or else copied. In XOR mode each pixel it covers is
// inverted exactly once.
void draw_line(Screen& target, long long x1, long long y1, long long x2, long long y2, int colour, int mode, int style,
               int thickness);

}  // namespace dravenok
