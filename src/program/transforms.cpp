// The transforms of the model: rotation about an axis, translation along one, scaling about
// the origin. Each is bracketed by two drawings in XOR mode, the first erasing the old picture.
// The new coordinates are computed into a copy, which replaces the model only when all of them
// are finite floats: the model never holds an infinity or a NaN. Each call keeps its angle,
// sine and cosine, distance or factor in its workings (program/workings.h).
#include <cfloat>
#include <cmath>
#include <cstring>

#include "program/geometry.h"
#include "program/rounding.h"
#include "program/workings.h"

namespace dravenok {

float otoceni = 10.0f, posunuti = 10.0f, zvetseni = 1.1f;

namespace {

using Model = float[8][3];

TransformWorkings kept;
int16_t command_key = 0;

// The workings of a new transform of this kind, the previous one's forgotten.
TransformWorkings& begin(Transform transform) {
    const unsigned long count = kept.count + 1;
    const long double scale = kept.scale;
    kept = TransformWorkings{};
    kept.transform = transform;
    kept.count = count;
    kept.scale = scale;
    kept.key = command_key;
    return kept;
}

// Rounds to float; beyond the float range the result is an infinity (a plain conversion would
// be undefined there), which store() then refuses.
float to_float(long double v) {
    if (v > FLT_MAX) return HUGE_VALF;
    if (v < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(v);
}

// Replaces the model by `novy` when every coordinate of it is finite; false when it does not.
bool store(const Model& novy) {
    for (const auto& v : novy)
        for (float c : v)
            if (!std::isfinite(c)) return false;
    std::memcpy(matvrch, novy, sizeof matvrch);
    return true;
}

}  // namespace

const TransformWorkings& last_transform() { return kept; }

void note_command_key(int16_t znak) { command_key = znak; }

void otoc3d(char osa, int16_t uhel) {
    kresli();
    // uh is a float, so its sine and cosine are those of the float angle.
    const float uh = static_cast<float>(radians(uhel));
    const long double c = std::cos(static_cast<double>(uh)), s = std::sin(static_cast<double>(uh));
    TransformWorkings& w = begin(Transform::rotation);
    w.axis_letter = osa;
    w.degrees = uhel;
    w.radians = uh;
    w.cosine = static_cast<double>(c);
    w.sine = static_cast<double>(s);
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
    w.applied = store(novy);
    kresli();
}

void posun3d(int16_t osa, float dist) {
    kresli();
    TransformWorkings& w = begin(Transform::translation);
    w.axis = osa;
    w.distance = dist;
    if (osa >= 0 && osa <= 2) {
        Model novy;
        std::memcpy(novy, matvrch, sizeof novy);
        for (auto& v : novy) v[osa] = to_float(static_cast<long double>(v[osa]) + dist);
        w.applied = store(novy);
    }
    kresli();
}

void zvec3d(float zvec) {
    kresli();
    TransformWorkings& w = begin(Transform::scaling);
    w.factor = zvec;
    Model novy;
    std::memcpy(novy, matvrch, sizeof novy);
    for (auto& v : novy)
        for (float& c : v) c = to_float(static_cast<long double>(c) * zvec);
    w.applied = store(novy);
    if (w.applied) w.scale *= zvec;
    kresli();
}

}  // namespace dravenok
