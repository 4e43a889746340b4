// Test support: an animated GIF read back with giflib's decoder and played frame by frame on
// its canvas the way a viewer does (disposals "keep", "background" and "previous"), for
// comparing recordings with snapshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravenok::test {

struct GifMovie {
    std::string error;  // why the file could not be read; empty when it was
    int width = 0, height = 0;
    bool loops = false;  // a NETSCAPE2.0 extension that plays it forever
    struct Frame {
        std::vector<uint32_t> rgb;     // the whole canvas after this frame, 0xRRGGBB, row by row (when kept)
        int left, top, width, height;  // the frame's own rectangle
        int delay_cs, disposal;
        // The smallest rectangle around the pixels this frame changed on the canvas it was
        // drawn on (x0 >= x1 when it changed none).
        int changed_x0, changed_y0, changed_x1, changed_y1;
    };
    std::vector<Frame> frames;
};

// The pictures of the frames stay only when `keep_pictures` is set.
GifMovie read_gif(const std::string& path, bool keep_pictures = true);

// A picture `height` rows tall (0xRRGGBB, `width` a row) on a canvas of `canvas_height` rows:
// canvas row r shows picture row floor(r * height / canvas_height).
std::vector<uint32_t> stretch_rows(const std::vector<uint32_t>& picture, int width, int height, int canvas_height);

// The pixels of a PNG as 0xRRGGBB; empty when it cannot be read.
std::vector<uint32_t> read_png_rgb(const std::string& path, int& width, int& height);

}  // namespace dravenok::test
