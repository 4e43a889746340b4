// The video memory and the PC's colours.
#include "pc/screen.h"

#include <cstring>

namespace dravenok {

// Defines the shared screen and colour table, with the steps that return the screen to blank text
// and append drawn texts to its fixed list.
Screen screen;

const std::array<uint32_t, 16> pc_colours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void Screen::reset_text() {
    // Must precede mark_all, which takes its size from the mode: 640x400 here, not the graphics
    // size.
    mode = Mode::text;
    for (auto& row : cells) row.fill(Cell{});
    cursor_col = 0;
    cursor_row = 0;
    text_count = 0;
    mark_all();
}

void Screen::add_text(const Rect& box, uint8_t value, const char* text) {
    if (text_count == max_text_runs) return;
    TextRun& run = texts[static_cast<size_t>(text_count++)];
    run.box = box;
    run.value = value;
    // Stops at 40 bytes even if the text is longer, so the terminator fits at index 40, the
    // array's last.
    const size_t n = strnlen(text, max_run_length);
    std::memcpy(run.text, text, n);
    run.text[n] = '\0';
}

}  // namespace dravenok
