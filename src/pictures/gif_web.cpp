// The GIF encoder of the web page: giflib is not built for the browser here (Emscripten's
// copy would be downloaded at build time), so the frames' LZW coding is the page's
// JavaScript encoder (gifenc, which web/build.sh puts ahead of the program as `gifenc`). The
// header has fixed fields only and is written here. Same layout as encoders.cpp's.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include "pc/screen.h"
#include "pictures/gif.h"

namespace dravenok {
namespace {

// Encodes one frame at the top left into Module.gifFrame and returns its length: graphic
// control extension (8 bytes), image descriptor, LZW data.
// clang-format off
EM_JS(int, encode_frame, (const uint8_t* pixels, int width, int height, int delay_cs, int disposal), {
    const encoder = gifenc.GIFEncoder({auto: false});
    encoder.writeFrame(HEAPU8.subarray(pixels, pixels + width * height), width, height,
                       {delay: delay_cs * 10, dispose: disposal, colorDepth: 4});
    Module.gifFrame = encoder.bytes();
    return Module.gifFrame.length;
});
// clang-format on

// clang-format off
EM_JS(void, take_frame, (uint8_t* out), {
    HEAPU8.set(Module.gifFrame, out);
    Module.gifFrame = null;
});
// clang-format on

void put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

bool append_gif_header(int width, int height, std::vector<uint8_t>& out) {
    for (char c : {'G', 'I', 'F', '8', '9', 'a'}) out.push_back(static_cast<uint8_t>(c));
    put16(out, width);
    put16(out, height);
    // A global table of 16 colours (2^(3+1)), 4 bits of colour resolution; background 0.
    for (uint8_t b : {0xB3, 0x00, 0x00}) out.push_back(b);
    for (uint32_t c : pc_colours)
        for (int shift : {16, 8, 0}) out.push_back(static_cast<uint8_t>(c >> shift));
    for (char c : {'\x21', '\xFF', '\x0B', 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', '\x03', '\x01',
                   '\x00', '\x00', '\x00'})
        out.push_back(static_cast<uint8_t>(c));
    return true;
}

bool append_gif_frame(const GifFrame& f, std::vector<uint8_t>& out) {
    const int size = encode_frame(f.pixels, f.width, f.height, f.delay_cs, static_cast<int>(f.disposal));
    // gifenc places every frame at 0, 0: its descriptor (0x2C after the 8 bytes of the
    // extension) gets the frame's own place.
    if (size < 18) return false;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(size));
    take_frame(&out[start]);
    if (out[start + 8] != 0x2C) return false;
    out[start + 9] = static_cast<uint8_t>(f.left);
    out[start + 10] = static_cast<uint8_t>(f.left >> 8);
    out[start + 11] = static_cast<uint8_t>(f.top);
    out[start + 12] = static_cast<uint8_t>(f.top >> 8);
    return true;
}

}  // namespace dravenok
