// The screen scaled to a window: where the picture goes in a destination of any size (the 4:3
// area of the PC's monitor, or whole-factor pixels at the screen's own proportions), and its
// pixels drawn there. The screen is enlarged by the smallest whole factor that reaches the
// area (nearest neighbour), then shrunk to it by one linear step: every edge blurs into one
// destination pixel at most, and all the rows (columns) of the screen get the same height (width).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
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
    // highest of them that it shows anything of.
    struct Axis {
        std::vector<int> first, second, weight, lowest, highest;
        void build(int pixels, int length);
        // The area's pixels [lo, hi) that show anything of the screen pixels [from, to).
        void cover(int from, int to, int& lo, int& hi) const;
    };
    // What one drawing covers: the screen's columns [from, to), the area's columns [x0, x1)
    // and rows [y0, y1); `origin` is the destination's pixel at the area's column x0, row 0.
    struct Part {
        int from, to, x0, x1, y0, y1;
        uint32_t* origin;
        ptrdiff_t pitch;
    };
    // Screen row `y` scaled across for this drawing, in the slot not holding row `keep`: as
    // scaled before in it, or now into the first of its rows that shows it alone, or else into
    // a spare row. Returns the slot.
    size_t row(const Screen& s, int y, int keep, const Part& p);
    // The drawing's columns [lo, hi) (from its first) of each of `count` spans, of the screen
    // row with colour numbers `c`.
    void scale_across(const uint8_t* c, uint32_t* out, const std::pair<int, int>* spans, size_t count, const Part& p) const;
    // Where the rows in slots `a` and `b` differ: the drawing's columns showing them, as
    // spans_ of row `y` (the row in `b`).
    void find_spans(size_t a, size_t b, int y, const Part& p);
    // The area's row `y` of the drawing, which mixes the rows in slots `a` and `b` (the next).
    void mix_row(size_t a, size_t b, int y, const Part& p);

    int view_w_ = 0, view_h_ = 0;
    Rect area_{};
    Axis columns_, rows_;
    // For each screen column, the area's column that mixes it with the next, or -1.
    std::vector<int> edge_blend_;
    bool mixes_ = false;  // whether any column does
    // For each screen column j, the first of the area's columns that shows anything of column
    // j or beyond (shows_from_) and the first that shows nothing before j (shows_to_); one more
    // for the screen's right edge.
    std::vector<int> shows_from_, shows_to_;
    // For each screen row, the area's rows [alone_from_, alone_to_) that show it alone.
    std::vector<int> alone_from_, alone_to_;
    std::array<uint32_t, 16> lut_{};
    // The last two rows of the screen scaled across (their numbers in scaled_y_), in the
    // destination or in the spare rows, and the same rows' colour numbers.
    std::array<std::vector<uint8_t>, 2> colours_;
    std::array<const uint32_t*, 2> scaled_{};
    std::array<int, 2> scaled_y_{};
    std::array<std::vector<uint32_t>, 2> spare_;
    // The drawing's columns [lo, hi) where screen row spans_of_ differs from the row above, the
    // first span_count_ of spans_ (room for one a screen column).
    std::vector<std::pair<int, int>> spans_;
    size_t span_count_ = 0;
    int spans_of_ = -1;
};

}  // namespace dravenok
