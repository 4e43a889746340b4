// The screen in a terminal's character cells: the text screen cell for cell, centred, with
// blank rows left out where there are fewer than 25; the graphics picture in the PC monitor's
// 4:3 shape in braille (two by four dots a cell) or in ASCII line characters, with the
// picture's texts in characters over the dots; optionally only a part of the picture (a zoom).
// Nothing here writes to a terminal: a host turns the cells into its own calls.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/screen.h"

namespace dravenok {

// A terminal's character cell: a Unicode character in the PC's colours 0-15.
struct TermCell {
    char32_t ch = U' ';
    uint8_t fg = 7, bg = 0;
    bool operator==(const TermCell&) const = default;
};

// What the picture's dots are drawn in: braille, or where the terminal has none, ASCII line
// characters chosen by the direction of the dots a cell holds (- | / \ + . _ :).
enum class Symbols { braille, ascii };

// Where the screen goes among a terminal's cells and how it is shown there.
struct CellArea {
    int cols = 80, rows = 25;        // the cells the screen is centred in
    int fit_cols = 0, fit_rows = 0;  // graphics: the most cells the picture may take (0: all)
    int cell_w = 10, cell_h = 20;    // a cell's pixels, for the picture's 4:3 shape
    Symbols symbols = Symbols::braille;
    Rect view;  // graphics: the part of the screen shown (a zoom); empty for the whole screen
};

// The largest part of a view_w x view_h screen that shows a zoom by `factor` (1, 2, 4) around
// `model` (the model's screen points' box): 1/factor of the screen each way, centred on the box's
// middle as far as it stays on the screen. Empty for a factor of 1 or an empty box.
Rect zoom_view(int view_w, int view_h, const Rect& model, int factor);

// The ASCII character for a cell's braille dots (bit i as in U+2800 + bits).
char ascii_symbol(uint8_t dots);

class CellPicture {
  public:
    // Lays `s` out in `area`. Returns true where the cells' places changed (the mode, the area,
    // the view, the text screen's blank rows): then every cell must be drawn again.
    bool lay_out(const Screen& s, const CellArea& area);

    // Computes the cells that show the screen's pixels `r` (of its view), the picture's texts
    // over them in graphics, and returns the rectangles of cells computed (x: columns, y: rows
    // of the picture), valid until the next call. Nothing where the text screen does not fit.
    const std::vector<Rect>& draw(const Screen& s, const Rect& r);

    // The picture's place in the area, and its cells (col, row from its top left).
    int x0() const { return x0_; }
    int y0() const { return y0_; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    const TermCell& at(int col, int row) const { return cells_[static_cast<size_t>(row) * cols_ + col]; }
    // The screen's pixels the picture shows: all of them, or the zoom's part.
    const Rect& view() const { return view_; }

    // Text mode: whether the screen fits the area, and the rows it needs (those not blank).
    bool fits() const { return fits_; }
    int needed_rows() const { return needed_rows_; }
    // Text mode: the area's cell of the cursor where it is shown (a normal cursor on a screen
    // that fits); false otherwise.
    bool cursor(const Screen& s, int& col, int& row) const;

  private:
    void lay_out_text(const Screen& s);
    void draw_symbols(const Screen& s, int c0, int r0, int c1, int r1);
    void draw_texts(const Screen& s);
    TermCell& cell(int col, int row) { return cells_[static_cast<size_t>(row) * cols_ + col]; }

    Mode mode_ = Mode::text;
    CellArea area_;
    Rect view_;  // the screen's pixels shown
    int x0_ = 0, y0_ = 0, cols_ = 0, rows_ = 0;
    bool fits_ = true;
    int needed_rows_ = text_rows;
    // Text: the picture's row of each of the screen's rows, -1 for a blank one left out.
    std::array<int, text_rows> line_{};
    // Graphics: the first pixel column of each dot column, the first pixel row of each dot row
    // (one more entry for the end), in the view's pixels.
    std::vector<int> dot_x_, dot_y_;
    std::vector<TermCell> cells_;
    std::vector<Rect> drawn_;  // what the last draw computed
    bool laid_out_ = false;
};

}  // namespace dravenok
