// The screen scaled to a window: where the picture goes in a destination of any size (the 4:3
// area of the PC's monitor, or whole-factor pixels at the screen's own proportions), and its
// pixels drawn there. The screen is enlarged by the smallest whole factor that reaches the
// area (nearest neighbour), then shrunk to it by one linear step: every edge blurs into one
// destination pixel at most, and all the rows (columns) of the screen get the same height (width).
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
    // and the weight of the second (0-256, 0 where both are the same pixel).
    struct Axis {
        std::vector<int> first, second, weight;
        void build(int pixels, int length);
        // The area's pixels [lo, hi) that show anything of the screen pixels [from, to).
        void cover(int from, int to, int& lo, int& hi) const;
    };
    // Screen row `y`, columns [from, to), as the area's columns [x0, x1): as scaled before in
    // this drawing, or now into `place` (a destination row showing it alone) or else a spare
    // row, in the slot not holding row `keep`.
    const uint32_t* row(const Screen& s, int y, int keep, uint32_t* place, int from, int to, int x0, int x1);

    int view_w_ = 0, view_h_ = 0;
    Rect area_{};
    Axis columns_, rows_;
    // For each screen column, the area's column that mixes it with the next, or -1.
    std::vector<int> edge_blend_;
    bool mixes_ = false;  // whether any column does
    std::array<uint32_t, 16> lut_{};
    std::vector<uint32_t> source_;  // one row of the screen in the destination's pixels
    // The last two rows of the screen scaled across (their numbers in scaled_y_), in the
    // destination or in the spare rows.
    std::array<const uint32_t*, 2> scaled_{};
    std::array<int, 2> scaled_y_{};
    std::array<std::vector<uint32_t>, 2> spare_;
};

}  // namespace dravenok
