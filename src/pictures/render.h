// The screen as the user sees it, one colour number 0-15 per pixel: the text screen drawn from
// the 8x16 font with its cursor (a steady underline on the two lowest glyph rows, in the
// cell's foreground colour), the graphics screen through its palette. Every host and the
// snapshots convert from this, so they all show the same picture.
#pragma once

#include <cstdint>

#include "pc/screen.h"

namespace dravenok {

// Writes the pixels of `r` (inside the screen's view) to `out`, `stride` bytes a row; out
// points at the pixel r.x0, r.y0.
void render_colours(const Screen& s, const Rect& r, uint8_t* out, int stride);

// The same pixels as 32-bit values, each colour number looked up in `lut` (the host's own
// pixel format of the 16 PC colours); `stride` counts pixels.
void render_pixels(const Screen& s, const Rect& r, uint32_t* out, int stride, const std::array<uint32_t, 16>& lut);

}  // namespace dravenok
