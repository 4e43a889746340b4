// The video memory and the PC's colours.
#include "platform/screen.h"

namespace dravenok {

Screen screen;

const std::array<uint32_t, 16> pc_colours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void Rect::add(int x, int y) { add(Rect{x, y, x + 1, y + 1}); }

// Comparisons instead of std::min and std::max: their references made `r` a stack object that
// the sanitizers check on every call, and this runs for every character written.
void Rect::add(Rect r) {
    if (r.empty()) return;
    if (empty()) {
        *this = r;
        return;
    }
    if (r.x0 < x0) x0 = r.x0;
    if (r.y0 < y0) y0 = r.y0;
    if (r.x1 > x1) x1 = r.x1;
    if (r.y1 > y1) y1 = r.y1;
}

void Screen::reset_text() {
    mode = Mode::text;
    for (auto& row : cells) row.fill(Cell{});
    cursor_col = 0;
    cursor_row = 0;
    mark_all();
}

}  // namespace dravenok
