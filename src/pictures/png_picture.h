// A 16-colour picture kept in the form of a PNG file's image data, for writing it again and
// again as it changes: 4 bits a pixel, rows unfiltered, deflated in bands of 16 rows, each
// band deflated again only after pixels in it were set. Not a reader, and no other formats.
// The native build keeps the picture here (png_picture.cpp) and deflates and writes it with
// the encoders (encoders.cpp); the web page, which takes no snapshots (snapshot_web.cpp), has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/screen.h"

struct z_stream_s;

namespace dravenok {

class PngPicture {
  public:
    PngPicture() = default;
    PngPicture(const PngPicture&) = delete;
    PngPicture& operator=(const PngPicture&) = delete;
    ~PngPicture();

    // Starts over at width x height, every pixel colour 0.
    void reset(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Sets the pixels of `r` (inside the picture) to colour numbers 0-15, read from `colours`
    // (the pixel r.x0, r.y0; `stride` bytes a row).
    void set(const Rect& r, const uint8_t* colours, int stride);

    // Writes the picture as a palette PNG of the PC's 16 colours into the open file `f`, which
    // it closes. False on failure, with errno the system's reason where a write failed.
    bool write(FILE* f);
    // The last failed write's reason in words: the system's, else the encoder's own.
    const char* failure() const { return failure_.c_str(); }

    static constexpr int band_rows = 16;

  private:
    struct Band {
        std::vector<uint8_t> deflated;  // raw deflate blocks ending on a byte, not final
        uint32_t adler = 1;             // of the band's rows as the zlib stream holds them
        bool stale = true;
    };
    bool deflate_stale_bands();

    int width_ = 0, height_ = 0;
    size_t row_bytes_ = 0;       // a filter byte (0: none) and the packed pixels
    std::vector<uint8_t> rows_;  // the image data before deflate, row after row
    std::vector<Band> bands_;
    z_stream_s* stream_ = nullptr;  // made at the first write, reset for every band
    std::string failure_;
};

}  // namespace dravenok
