// The encoders of the native program's picture files, the only users of libpng, zlib and
// giflib: the module dravenok-encoders.so (encoders.cpp), loaded at the first picture written
// or recorded, so that a run that writes none never loads those libraries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "pictures/gif.h"
#include "pictures/png_picture.h"

struct z_stream_s;

namespace dravenok {

struct Encoders {
    // Deflates the picture's stale bands and writes it into `f`, which it closes.
    bool (*write_png)(PngPicture& picture, FILE* f);
    // Frees a picture's deflate stream.
    void (*end_deflate)(z_stream_s* stream);
    // As append_gif_header and append_gif_frame (pictures/gif.h).
    bool (*gif_header)(int width, int height, std::vector<uint8_t>& out);
    bool (*gif_frame)(const GifFrame& frame, std::vector<uint8_t>& out);
};

// The module's table, which the program looks up by this name.
extern "C" const Encoders dravenok_encoders;

// The module's encoders, loaded at the first call; null when the module cannot be loaded,
// which is reported once.
const Encoders* encoders();

}  // namespace dravenok
