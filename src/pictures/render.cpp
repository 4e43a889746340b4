// Rendering the video memory: one loop for both pixel formats, through a 16-entry table of
// what each colour number becomes.
#include "pictures/render.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pc/fonts.h"

namespace dravenok {
namespace {

// Both formats share this loop, with `stride` counted in elements of `Pixel`, not bytes. Nothing
// is clipped here: `area` must lie inside the view, as its coordinates index the cells and pixels
// directly.
template <class Pixel>
void render(const Screen& s, const Rect& area, Pixel* out, int stride, const std::array<Pixel, 16>& colour) {
    const Rect r = area;  // a local copy: the stores below could alias it, forcing reloads
    if (s.mode == Mode::graphics) {
        std::array<Pixel, 16> shown;  // pixel value -> output, through the palette
        for (size_t i = 0; i < 16; ++i) shown[i] = colour[static_cast<size_t>(s.colour_of(static_cast<int>(i)))];
        for (int y = r.y0; y < r.y1; ++y) {
            const uint8_t* src = &s.pixels[static_cast<size_t>(y) * s.width];
            Pixel* dst = out + static_cast<ptrdiff_t>(y - r.y0) * stride;
            // The mask keeps the index inside the 16 entries whatever the byte holds.
            for (int x = r.x0; x < r.x1; ++x) dst[x - r.x0] = shown[src[x] & 15];
        }
        return;
    }
    for (int y = r.y0; y < r.y1; ++y) {
        const int row = y / glyph_h, line = y % glyph_h;
        const bool cursor_line = s.cursor == CursorShape::normal && row == s.cursor_row && line >= glyph_h - 2;
        Pixel* dst = out + static_cast<ptrdiff_t>(y - r.y0) * stride;
        for (int x = r.x0; x < r.x1;) {
            const int col = x / glyph_w;
            const Cell& c = s.cells[static_cast<size_t>(row)][static_cast<size_t>(col)];
            // On the cursor's lines all eight bits are set, so the underline replaces the glyph's
            // own dots there.
            const unsigned bits = cursor_line && col == s.cursor_col ? 0xFFu : font8x16[c.ch][line];
            const Pixel fg = colour[c.fg & 15], bg = colour[c.bg & 15];
            // The run stops at the cell's right edge or the area's, whichever comes first: for x
            // from 13 to 20, column 1 gives 13-15, then column 2 gives 16-19.
            const int end = std::min(r.x1, (col + 1) * glyph_w);
            if (x == col * glyph_w && end - x == glyph_w) {  // a whole cell: no edge to mind
                Pixel* cell = dst + (x - r.x0);
                for (int i = 0; i < glyph_w; ++i) cell[i] = (bits << i) & 0x80 ? fg : bg;
                x = end;
            }
            // Bit 7 is the leftmost dot, so x = 13 (13 % 8 = 5) tests bit 2. After a whole cell x
            // already equals `end` and this does nothing.
            for (; x < end; ++x) dst[x - r.x0] = (bits >> (7 - x % glyph_w)) & 1 ? fg : bg;
        }
    }
}

// Maps each number to itself, so the shared loop yields colour numbers.
constexpr std::array<uint8_t, 16> colour_numbers = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

void render_colours(const Screen& s, const Rect& r, uint8_t* out, int stride) {
    render(s, r, out, stride, colour_numbers);
}

void render_pixels(const Screen& s, const Rect& r, uint32_t* out, int stride, const std::array<uint32_t, 16>& lut) {
    render(s, r, out, stride, lut);
}

// `out` must hold w * h bytes.
void render_stretched(const Screen& s, int w, int h, uint8_t* out, std::vector<uint8_t>& work) {
    const int columns = s.view_width(), rows = s.view_height();
    work.resize(static_cast<size_t>(columns) * rows);
    render_colours(s, Rect{0, 0, columns, rows}, work.data(), columns);
    for (int y = 0; y < h; ++y) {
        // Rounding down keeps the last row in range: from 400 rows to 480, y = 0-5 read rows 0, 0,
        // 1, 2, 3, 4, and y = 479 reads 399.
        const uint8_t* src = &work[static_cast<size_t>(y * rows / h) * columns];
        uint8_t* dst = out + static_cast<ptrdiff_t>(y) * w;
        if (w == columns) {
            std::memcpy(dst, src, static_cast<size_t>(w));
        } else {
            for (int x = 0; x < w; ++x) dst[x] = src[x * columns / w];
        }
    }
}

}  // namespace dravenok
