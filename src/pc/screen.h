// The video memory: what a PC's display adapter holds, and nothing about who looks at it.
// The console writes text cells and the cursor, the graphics layer writes pixel values and the
// palette; the hosts read it all and convert it for their own output. Both writers mark what
// they touched, so a host can convert only the changed part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace dravenok {

// The display adapter the machine has: VGA (640x480), EGA (640x350) or none at all.
enum class Adapter { vga, ega, none };

enum class Mode : uint8_t { text, graphics };
enum class CursorShape : uint8_t { none, normal };

struct Cell {
    uint8_t ch = ' ';
    uint8_t fg = 7;  // 0-15
    uint8_t bg = 0;  // 0-15
    bool operator==(const Cell&) const = default;
};

// Half-open pixel rectangle; empty when x0 >= x1.
struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    // Grows to hold `r`. Inline and by value, with comparisons rather than std::min and
    // std::max, whose references made `r` a stack object: this runs for every character
    // written, and the sanitizers checked such an object on every call.
    void add(Rect r) {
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
    void add(int x, int y) { add(Rect{x, y, x + 1, y + 1}); }
    // The part inside [0, w) x [0, h).
    Rect clipped(int w, int h) const { return {x0 > 0 ? x0 : 0, y0 > 0 ? y0 : 0, x1 < w ? x1 : w, y1 < h ? y1 : h}; }
};

// A text the graphics library drew into the picture: what it says, where and in which pixel
// value, for a host whose cells are too coarse for its pixels to stay readable.
constexpr int max_text_runs = 8;
constexpr int max_run_length = 40;
struct TextRun {
    Rect box;                            // the pixels its glyphs cover
    uint8_t value = 0;                   // pixel value 0-15
    char text[max_run_length + 1] = {};  // code page 437, cut at max_run_length
};

constexpr int text_cols = 80;
constexpr int text_rows = 25;
constexpr int glyph_w = 8;
constexpr int glyph_h = 16;
constexpr int text_width = text_cols * glyph_w;   // 640
constexpr int text_height = text_rows * glyph_h;  // 400
constexpr int max_width = 640;
constexpr int max_height = 480;

struct Screen {
    Mode mode = Mode::text;

    // Text mode.
    std::array<std::array<Cell, text_cols>, text_rows> cells{};
    int cursor_col = 0;  // 0-based
    int cursor_row = 0;
    CursorShape cursor = CursorShape::normal;

    // Graphics mode: pixel values 0-15, row-major at `width` pixels a row.
    int width = max_width;
    int height = max_height;
    std::array<uint8_t, max_width * max_height> pixels{};
    std::array<uint8_t, 16> palette{};  // pixel value -> colour 0-15

    // The texts drawn since the picture was last cleared, in order; those beyond the first
    // max_text_runs are not kept.
    std::array<TextRun, max_text_runs> texts{};
    int text_count = 0;

    // What changed since the last key wait, in the current mode's pixels; the run clears it at
    // each key wait, after everything that reads it.
    Rect dirty;

    // The colour 0-15 that a graphics pixel value shows, through the palette.
    int colour_of(int value) const { return palette[static_cast<std::size_t>(value & 15)] & 15; }

    int view_width() const { return mode == Mode::text ? text_width : width; }
    int view_height() const { return mode == Mode::text ? text_height : height; }
    void mark_all() { dirty = {0, 0, view_width(), view_height()}; }
    void mark_cell(int col, int row) {
        dirty.add(Rect{col * glyph_w, row * glyph_h, (col + 1) * glyph_w, (row + 1) * glyph_h});
    }
    // Text mode as the adapter starts it: blank cells in light grey on black, cursor home.
    void reset_text();
    // Keeps a text the graphics library drew (cut to max_run_length; dropped when the list is full).
    void add_text(const Rect& box, uint8_t value, const char* text);
};

// The one video memory of the process.
extern Screen screen;

// The 16 colours of the PC, as 0xRRGGBB.
extern const std::array<uint32_t, 16> pc_colours;

}  // namespace dravenok
