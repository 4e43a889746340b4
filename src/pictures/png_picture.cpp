// The PNG files of the snapshots and the screenshots: the picture kept as the rows of its image
// data, deflated and written by the encoders (encoders.cpp).
#include "pictures/png_picture.h"

namespace dravenok {

void PngPicture::reset(int width, int height) {
    width_ = width;
    height_ = height;
    row_bytes_ = 1 + static_cast<size_t>(width + 1) / 2;
    rows_.assign(row_bytes_ * static_cast<size_t>(height), 0);
    bands_.resize(static_cast<size_t>((height + band_rows - 1) / band_rows));
    for (Band& b : bands_) b.stale = true;
}

// Two pixels a byte, the first in the high half.
void PngPicture::set(const Rect& r, const uint8_t* colours, int stride) {
    if (r.empty()) return;
    for (int y = r.y0; y < r.y1; ++y) {
        const uint8_t* src = colours + static_cast<ptrdiff_t>(y - r.y0) * stride;
        uint8_t* packed = &rows_[static_cast<size_t>(y) * row_bytes_ + 1];
        int x = r.x0;
        if (x & 1) {
            packed[x / 2] = static_cast<uint8_t>((packed[x / 2] & 0xF0) | (*src++ & 15));
            ++x;
        }
        for (; x + 1 < r.x1; x += 2, src += 2) packed[x / 2] = static_cast<uint8_t>((src[0] & 15) << 4 | (src[1] & 15));
        if (x < r.x1) packed[x / 2] = static_cast<uint8_t>((packed[x / 2] & 0x0F) | (src[0] & 15) << 4);
    }
    for (int b = r.y0 / band_rows; b <= (r.y1 - 1) / band_rows; ++b) bands_[static_cast<size_t>(b)].stale = true;
}

}  // namespace dravenok
