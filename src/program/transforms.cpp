// The transforms of the model: rotation about an axis, translation along one, scaling about
// the origin. Each is bracketed by two drawings in XOR mode, the first erasing the old picture.
// The new coordinates are computed into a copy, which replaces the model only when all of them
// are finite floats: the model never holds an infinity or a NaN.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "program/geometry.h"
#include "program/numbers.h"

namespace dravenok {

float otoceni = 10.0f, posunuti = 10.0f, zvetseni = 1.1f;

namespace {

using Model = float[8][3];

// Rounds to float; beyond the float range the result is an infinity (a plain conversion would
// be undefined there), which store() then refuses.
float to_float(long double v) {
    if (v > FLT_MAX) return HUGE_VALF;
    if (v < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(v);
}

// Replaces the model by `novy` when every coordinate of it is finite.
void store(const Model& novy) {
    for (const auto& v : novy)
        for (float c : v)
            if (!std::isfinite(c)) return;
    std::memcpy(matvrch, novy, sizeof matvrch);
}

}  // namespace

void otoc3d(char osa, int16_t uhel) {
    kresli();
    // uh is a float, so its sine and cosine are those of the float angle.
    const float uh = static_cast<float>(radians(uhel));
    const long double c = std::cos(static_cast<double>(uh)), s = std::sin(static_cast<double>(uh));
    Model novy;
    std::memcpy(novy, matvrch, sizeof novy);
    for (auto& v : novy) {
        float p;
        switch (osa) {
            case 'x':
                p = v[1];
                v[1] = to_float(p * c - v[2] * s);
                v[2] = to_float(p * s + v[2] * c);
                break;
            case 'y':
                p = v[0];
                v[0] = to_float(p * c + v[2] * s);
                v[2] = to_float(-p * s + v[2] * c);
                break;
            case 'z':
                p = v[0];
                v[0] = to_float(p * c - v[1] * s);
                v[1] = to_float(p * s + v[1] * c);
                break;
            default: break;
        }
    }
    store(novy);
    kresli();
}

void posun3d(int16_t osa, float dist) {
    kresli();
    if (osa >= 0 && osa <= 2) {
        Model novy;
        std::memcpy(novy, matvrch, sizeof novy);
        for (auto& v : novy) v[osa] = to_float(static_cast<long double>(v[osa]) + dist);
        store(novy);
    }
    kresli();
}

void zvec3d(float zvec) {
    kresli();
    Model novy;
    std::memcpy(novy, matvrch, sizeof novy);
    for (auto& v : novy)
        for (float& c : v) c = to_float(static_cast<long double>(c) * zvec);
    store(novy);
    kresli();
}

}  // namespace dravenok
