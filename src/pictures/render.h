// The screen as the user sees it, one colour number 0-15 per pixel: the text screen drawn from
// the 8x16 font with its cursor (a steady underline on the two lowest glyph rows, in the
// cell's foreground colour), the graphics screen through its palette (Screen::colour_of, which
// the hosts that read the video memory's pixel values where they are use too). Every host and
// the snapshots convert from this or from that, so they all show the same picture.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/screen.h"

namespace dravenok {

// Writes the pixels of `r` (inside the screen's view) to `out`, `stride` bytes a row; out
// points at the pixel r.x0, r.y0.
void render_colours(const Screen& s, const Rect& r, uint8_t* out, int stride);

// The same pixels as 32-bit values, each colour number looked up in `lut` (the host's own
// pixel format of the 16 PC colours); `stride` counts pixels.
void render_pixels(const Screen& s, const Rect& r, uint32_t* out, int stride, const std::array<uint32_t, 16>& lut);

// The whole screen stretched to w x h colour numbers (`w` a row) by repeating whole rows and
// columns, never blending: row y shows the screen's row y * rows / h, the same rows repeated in
// a fixed pattern (at monitor_size, 640x400 and 640x350 become 640x480).
// `work` holds the screen's own pixels, kept by the caller between calls.
void render_stretched(const Screen& s, int w, int h, uint8_t* out, std::vector<uint8_t>& work);

}  // namespace dravenok
