// The program's rounding, each conversion in one place: degrees to radians with the demo's
// rounding chain, and floating values to the 64- and 16-bit ints it stores. None of them is
// ever undefined: a value that is not finite or does not fit has a defined result.
#pragma once

#include <cmath>
#include <cstdint>

namespace dravenok {

// The constants of the conversion from degrees to radians, a double and a float.
constexpr double pi = 3.141592653589793;
constexpr float pul_kruhu = 180.0f;

// Degrees to radians as the demo computes them: the int times the double pi, divided by the
// float 180, all in extended precision. The caller rounds where it stores the angle.
inline long double radians(int16_t angle) {
    return static_cast<long double>(angle) * static_cast<long double>(pi) / static_cast<long double>(pul_kruhu);
}

// A floating value to 64 bits by truncation towards zero; false when it is not finite or does
// not fit.
inline bool truncate64(long double v, int64_t* out) {
    if (std::fabs(v) < 0x1p62L) {
        // Rounded to the nearest integer, then a step back towards zero where that passed v:
        // the truncation, without the plain conversion's switch of the x87 rounding mode there
        // and back, which stalls the arithmetic around it longer than the projection's work.
        const long double nearest = std::rint(v);
        int64_t t = std::llrint(v);
        if (v >= 0 ? nearest > v : nearest < v) t += v >= 0 ? -1 : 1;
        *out = t;
        return true;
    }
    // -2^63 is the least value that fits, 2^63 the first that does not.
    if (!(v >= -9223372036854775808.0L && v < 9223372036854775808.0L)) return false;
    *out = static_cast<int64_t>(v);
    return true;
}

// A floating value to a 16-bit screen int: the low 16 bits of its truncation to 64 bits. A
// value too far off to truncate lands at 32767 (positive) or -32768 (negative or NaN).
inline int16_t screen_int(long double v) {
    int64_t t;
    if (!truncate64(v, &t)) return v > 0 ? INT16_MAX : INT16_MIN;
    return static_cast<int16_t>(static_cast<uint16_t>(t));
}

// The same truncation held to the 16-bit range instead of wrapping: a value beyond it lands at
// 32767 or -32768, so a line towards it still heads off the screen the way it points.
inline int16_t screen_int_held(long double v) {
    int64_t t;
    if (truncate64(v, &t) && t >= INT16_MIN && t <= INT16_MAX) return static_cast<int16_t>(t);
    return v > 0 ? INT16_MAX : INT16_MIN;
}

}  // namespace dravenok
