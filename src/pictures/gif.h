// The GIF encoder under the recorder: the file's beginning and one frame at a time, as bytes
// in memory. The native program encodes in encoders.cpp (the header with giflib, the frames'
// LZW its own), the web page with its JavaScript encoder (gif_web.cpp); both give the same
// layout, which the recorder relies on to change a frame's delay and disposal after it has
// been written.
#pragma once

#include <cstdint>
#include <vector>

namespace dravenok {

// How a frame leaves the canvas for the next one (the graphic control extension's values).
enum class Disposal : uint8_t { keep = 1, restore_previous = 3 };

struct GifFrame {
    const uint8_t* pixels;  // colour numbers 0-15, width*height
    int left, top, width, height;
    int delay_cs;  // hundredths of a second
    Disposal disposal;
};

// The graphic control extension opens every frame: 21 F9 04, then these bytes.
constexpr int gce_packed = 3;  // disposal << 2 (no transparent colour)
constexpr int gce_delay = 4;   // two bytes, little-endian hundredths of a second

// The packed byte of a frame's graphic control extension.
inline uint8_t gce_packed_byte(Disposal d) { return static_cast<uint8_t>(static_cast<int>(d) << 2); }

// Appends a GIF89a header: a `width` x `height` screen with the 16 PC colours as its global
// table, looping forever (NETSCAPE2.0). False when the encoder fails.
bool append_gif_header(int width, int height, std::vector<uint8_t>& out);

// Appends one frame in the global colours: graphic control extension, image descriptor, the
// LZW-coded pixels. False when the encoder fails.
bool append_gif_frame(const GifFrame& frame, std::vector<uint8_t>& out);

}  // namespace dravenok
