// The rotation key's floor, shared by the benchmark of one key in memory and the whole process
// of many (rotation_floor.cpp): the key's arithmetic as plainly as its rules give it, and its
// lines set up and walked as plainly as they can be; and what the benchmarks and the floor
// share besides: the picture as it starts and the hash that compares pictures.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/graphics.h"
#include "pc/screen.h"
#include "program/geometry.h"
#include "program/rounding.h"
#include "program/startup.h"

namespace dravenok {

using Model = float[8][3];
using Ends = int16_t[8][2];

// The model as the program starts, copied before any benchmark turns it.
inline const std::array<float, 24> initial_model = [] {
    std::array<float, 24> m;
    std::memcpy(m.data(), matvrch, sizeof matvrch);
    return m;
}();

// The picture as Enter on the help screen leaves it: default settings, the cube as it starts,
// nothing left changed.
inline void start_picture() {
    std::memcpy(matvrch, initial_model.data(), sizeof matvrch);
    install_adapter(Adapter::vga);
    vektory();
    spust_grafiku();
    screen.dirty = {};
}

// The 64-bit FNV-1a hash of `size` bytes.
inline uint64_t fnv1a(const uint8_t* bytes, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// The key's arithmetic as plainly as the rules give it: the eight vertices projected with the
// sines and cosines of both angles taken afresh for each, the terms summed in extended
// precision and truncated; the rotation of the vertices in extended precision, stored as
// floats only when all are finite; the new vertices projected.
struct KeyArithmetic {
    static void project(const Model& m, Ends& ends) {
        for (int i = 0; i < 8; ++i) {
            const int cx = getmaxx() / 2, cy = getmaxy() / 2;
            const double al = static_cast<double>(radians(alfa)), be = static_cast<double>(radians(beta));
            const long double ca = std::cos(al), sa = std::sin(al), cb = std::cos(be), sb = std::sin(be);
            const long double jx = Jx, jy = Jy, jz = Jz, x = m[i][0], y = m[i][1], z = m[i][2];
            ends[i][0] = screen_int((-jx * ca) * x + (jy * cb) * y + cx);
            ends[i][1] = screen_int((jx * sa) * x + (jy * sb) * y - jz * z + cy);
        }
    }
    // The ends before and after the key, from `m`; the turned model into `next` where given
    // (`m` itself where a coordinate would not be finite).
    static void key(const Model& m, Ends& before, Ends& after, Model* next = nullptr) {
        project(m, before);
        const float uh = static_cast<float>(radians(10));
        const long double c = std::cos(static_cast<double>(uh)), s = std::sin(static_cast<double>(uh));
        Model turned;
        bool finite = true;
        for (int i = 0; i < 8; ++i) {
            turned[i][0] = static_cast<float>(m[i][0] * c - m[i][1] * s);
            turned[i][1] = static_cast<float>(m[i][0] * s + m[i][1] * c);
            turned[i][2] = m[i][2];
            finite = finite && std::isfinite(turned[i][0]) && std::isfinite(turned[i][1]);
        }
        project(finite ? turned : m, after);
        if (next && finite) std::memcpy(*next, turned, sizeof turned);
    }
};

// The cube's 12 edges, as vertex pairs.
inline std::vector<std::array<int, 2>> edges() {
    std::vector<std::array<int, 2>> result;
    for (int i = 0; i < 8; ++i)
        for (int j = i; j < 8; ++j)
            if (matsous[i][j] != 0) result.push_back({i, j});
    return result;
}

// A thick line as plainly as it can be drawn: the walk of its points from step `first` to
// `last`, each point's three pixels across XORed, nothing clipped and no changed rectangle
// kept.
inline void plain_thick_line(uint8_t* pixels, int w, int x1, int y1, int x2, int y2, long first = 0, long last = -1) {
    const long dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const bool x_major = dx >= dy;
    const long n = x_major ? dx : dy, d = x_major ? dy : dx;
    const long step_x = x2 >= x1 ? 1 : -1, step_y = y2 >= y1 ? w : -w;
    const long major = x_major ? step_x : step_y, minor = x_major ? step_y : step_x, across = x_major ? w : 1;
    if (last < 0) last = n;
    // After `first` steps the walk has taken floor((2 d first + n) / 2n) minor steps.
    const long minors = n ? (2 * d * first + n) / (2 * n) : 0;
    long at = y1 * w + x1 - across + first * major + minors * minor;
    for (long t = first, e = -n + 2 * d * first - 2 * n * minors; t <= last; ++t) {
        pixels[at] ^= 1;
        pixels[at + across] ^= 1;
        pixels[at + 2 * across] ^= 1;
        at += major;
        e += 2 * d;
        if (e >= 0) {
            e -= 2 * n;
            at += minor;
        }
    }
}

}  // namespace dravenok
