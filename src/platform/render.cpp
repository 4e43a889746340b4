// Rendering the video memory to colour numbers.
#include "platform/render.h"

#include <cstddef>

#include "platform/fonts.h"

namespace dravenok {

// Turns a half-open rectangle of the screen into one value per pixel, either a colour number or,
// through `lut`, a host pixel. The rectangle's top left corner lands at out[0], and `stride`
// counts elements, not bytes. Graphics mode maps stored pixels through the palette; text mode
// draws glyphs and the cursor from the cells, and render_pixels gets its text lines from
// render_colours.
void render_colours(const Screen& s, const Rect& area, uint8_t* out, int stride) {
    const Rect r = area;  // a local copy: the byte stores below could alias it, forcing reloads
    if (s.mode == Mode::graphics) {
        for (int y = r.y0; y < r.y1; ++y) {
            const uint8_t* src = &s.pixels[static_cast<size_t>(y) * s.width];
            uint8_t* dst = out + static_cast<ptrdiff_t>(y - r.y0) * stride;
            for (int x = r.x0; x < r.x1; ++x) dst[x - r.x0] = s.palette[src[x] & 15];
        }
        return;
    }
    for (int y = r.y0; y < r.y1; ++y) {
        const int row = y / glyph_h, line = y % glyph_h;
        // The cursor fills the last two scan lines of its cell, whatever the glyph has there.
        const bool cursor_line = s.cursor == CursorShape::normal && row == s.cursor_row && line >= glyph_h - 2;
        uint8_t* dst = out + static_cast<ptrdiff_t>(y - r.y0) * stride;
        for (int x = r.x0; x < r.x1; ++x) {
            const int col = x / glyph_w;
            const Cell& c = s.cells[row][col];
            // Bit 7 is the leftmost pixel: with cells 8 wide, x = 10 is column 1, bit 5.
            bool on = (font8x16[c.ch][line] >> (7 - x % glyph_w)) & 1;
            if (cursor_line && col == s.cursor_col) on = true;
            dst[x - r.x0] = on ? c.fg : c.bg;
        }
    }
}

void render_pixels(const Screen& s, const Rect& area, uint32_t* out, int stride, const std::array<uint32_t, 16>& lut) {
    const Rect r = area;  // a local copy: the stores below could alias it, forcing reloads
    if (s.mode == Mode::graphics) {
        std::array<uint32_t, 16> shown;  // pixel value -> host pixel, through the palette
        // Joins both lookups once, so each pixel costs one; a palette entry of 20 is masked to
        // colour 4.
        for (size_t i = 0; i < 16; ++i) shown[i] = lut[s.palette[i] & 15];
        for (int y = r.y0; y < r.y1; ++y) {
            const uint8_t* src = &s.pixels[static_cast<size_t>(y) * s.width];
            uint32_t* dst = out + static_cast<ptrdiff_t>(y - r.y0) * stride;
            for (int x = r.x0; x < r.x1; ++x) dst[x - r.x0] = shown[src[x] & 15];
        }
        return;
    }
    // Holds one scan line, so in text mode the area must be no wider than text_width.
    uint8_t row[text_width];
    for (int y = r.y0; y < r.y1; ++y) {
        render_colours(s, Rect{r.x0, y, r.x1, y + 1}, row, text_width);
        uint32_t* dst = out + static_cast<ptrdiff_t>(y - r.y0) * stride;
        // Cell colours index `lut` unmasked here, so they must stay below 16.
        for (int x = 0; x < r.x1 - r.x0; ++x) dst[x] = lut[row[x]];
    }
}

}  // namespace dravenok
