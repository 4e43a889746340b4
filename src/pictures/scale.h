// The screen scaled to a window: where the picture goes in a destination of any size (the 4:3
// area of the PC's monitor, or whole-factor pixels at the screen's own proportions), and its
// pixels drawn there. The screen is enlarged by the smallest whole factor that reaches the
// area (nearest neighbour), then shrunk to it by one linear step: every edge blurs into one
// destination pixel at most, and all the rows (columns) of the screen get the same height (width).
// A mixed pixel's weight of the second screen pixel is in 256ths, rounded to the nearest (halves
// up); each byte of the two colours is mixed with it and rounded down, across first, then down.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/screen.h"

namespace dravenok {

class Scaler {
  public:
    // Lays the picture of a screen `view_w` x `view_h` out in a destination `width` x `height`
    // (at least 1x1), its pixels the 16 PC colours as `lut` gives them. `integer`: whole factors
    // only, as far as the destination holds one.
    void lay_out(int view_w, int view_h, int width, int height, bool integer, const std::array<uint32_t, 16>& lut);

    // The picture's place in the destination.
    const Rect& area() const { return area_; }

    // Draws the destination pixels that show anything of the screen's pixels `r` (inside the
    // view laid out for) into `out`, the destination's pixel 0,0 with `pitch` pixels a row, and
    // returns them; the rest of the destination is left as it was.
    Rect draw(const Screen& s, const Rect& r, uint32_t* out, ptrdiff_t pitch);

  private:
    // One axis: for each destination pixel of the area, the two screen pixels it lies between
    // and the weight of the second (0-256, 0 where both are the same pixel), and the lowest and
    // highest of them that it shows anything of; for each screen pixel, the area's pixels
    // [alone_from, alone_to) that show it alone and the one that mixes it with the next
    // (`edge`, -1 if none); whether any pixel mixes two.
    struct Axis {
        std::vector<int> first, second, weight, lowest, highest, alone_from, alone_to, edge;
        bool mixes = false;
        void build(int pixels, int length);
        // The area's pixels [lo, hi) that show anything of the screen pixels [from, to).
        void cover(int from, int to, int& lo, int& hi) const;
    };
    // What one drawing covers: the screen's columns [from, to) and the area's columns [x0, x1);
    // `origin` is the destination's pixel at the area's column x0, row 0.
    struct Part {
        int from, to, x0, x1;
        uint32_t* origin;
        ptrdiff_t pitch;
    };
    // The drawing's pixels across (`out` its first) of the screen row with pixel values `c`:
    // all of them, or those showing its changes_ where `out` holds the row above.
    void scale_across(const uint8_t* c, uint32_t* out, const Part& p) const;
    void rescale(const uint8_t* c, uint32_t* out, const Part& p) const;
    // The pixel mixing screen column j with the next, if the drawing has it.
    void mix_column(const uint8_t* c, uint32_t* out, int j, const Part& p) const;
    // The screen columns of the drawing where the pixel values `c` differ from `above`, as changes_.
    void find_changes(const uint8_t* above, const uint8_t* c, const Part& p);
    // The area's row `y`, which mixes two rows scaled across (the row above's changes_ between).
    void mix_row(const uint32_t* upper, const uint32_t* lower, int y, const Part& p) const;

    int view_w_ = 0;
    Rect area_{};
    Axis columns_, rows_;
    // For each screen column j, the first of the area's columns that shows anything of column
    // j or beyond (shows_from_) and the first that shows nothing before j (shows_to_); one more
    // for the screen's right edge.
    std::vector<int> shows_from_, shows_to_;
    std::array<uint32_t, 16> lut_{};
    // For this drawing, what each of the screen's pixel values becomes: in graphics mode the
    // values are the video memory's, read where they are; a text row is drawn as colour numbers
    // into a text row, one for even and one for odd rows.
    std::array<uint32_t, 16> shown_{};
    std::array<std::vector<uint8_t>, 2> text_rows_;
    // Where a screen row no row of the drawing shows alone is scaled across (even and odd rows).
    std::array<std::vector<uint32_t>, 2> spare_;
    // The screen columns where a screen row differs from the row above, the first change_count_
    // of changes_ (room for each screen column).
    std::vector<int> changes_;
    size_t change_count_ = 0;
};

}  // namespace dravenok
