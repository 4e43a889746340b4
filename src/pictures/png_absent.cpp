// The PNG writer of the web page, which writes no files: every write fails. The native one
// (src/pictures/png_picture.cpp) needs libpng's and zlib's headers and libraries, which
// Emscripten would download at build time, for nothing the page ever does.
#include "pictures/png_picture.h"

namespace dravenok {

PngPicture::~PngPicture() = default;

void PngPicture::reset(int width, int height) {
    width_ = width;
    height_ = height;
}

void PngPicture::set(const Rect&, const uint8_t*, int) {}

bool PngPicture::write(FILE* f) {
    std::fclose(f);
    failure_ = "the page writes no files";
    return false;
}

}  // namespace dravenok
