// The pictures linked with the PC and the system alone: the screen becomes pixels with no host
// and no process. A cell of the text screen drawn from the font holds both of its colours.
#include <cstdint>

#include "pc/screen.h"
#include "pictures/render.h"

int main() {
    auto& s = dravenok::screen;
    s.mode = dravenok::Mode::text;
    s.cells[0][0] = dravenok::Cell{'A', 15, 1};
    uint8_t cell[16][8];
    dravenok::render_colours(s, dravenok::Rect{0, 0, 8, 16}, &cell[0][0], 8);
    int fg = 0, bg = 0;
    for (const auto& row : cell)
        for (const uint8_t c : row) {
            fg += c == 15;
            bg += c == 1;
        }
    return fg > 0 && bg > 0 && fg + bg == 8 * 16 ? 0 : 1;
}
