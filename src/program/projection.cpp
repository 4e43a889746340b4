// The orthogonal axonometric projection: the unit lengths of the three axes, and the screen
// point of a model point. Every step is taken in extended precision (long double); a value is
// rounded only where it is stored (float) or handed to sin, cos, sqrt (double).
#include <cfloat>
#include <cmath>

#include "pc/graphics.h"
#include "program/geometry.h"
#include "program/numbers.h"

// Native builds on x86-64 have the x87's 64-bit mantissa, the precision these results are
// defined in; WebAssembly's long double is wider still (113 bits), rounded at the same points.
#if defined(__x86_64__) || defined(__i386__)
static_assert(LDBL_MANT_DIG == 64, "the arithmetic needs the x87 extended precision");
#else
static_assert(LDBL_MANT_DIG >= 64, "the arithmetic needs at least extended precision");
#endif

namespace dravenok {

int16_t alfa = 30, beta = 30;
float Jx = 0, Jy = 0, Jz = 0;

namespace {

// 1 / (c * sqrt(radicand)), rounded to float. A radicand that is not above rounding noise has
// no real root (an exact zero comes out of the extended arithmetic as about 1e-19): 0.
float unit_length(long double c, long double radicand) {
    if (!(radicand > 1e-12L)) return 0;
    const long double root = std::sqrt(static_cast<double>(radicand));
    const float j = static_cast<float>(1.0L / (c * root));
    return std::isfinite(j) ? j : 0;
}

}  // namespace

void vektory() {
    const float a = static_cast<float>(radians(alfa));
    const float b = static_cast<float>(radians(beta));
    const long double sa = std::sin(static_cast<double>(a)), ca = std::cos(static_cast<double>(a));
    const long double sb = std::sin(static_cast<double>(b)), cb = std::cos(static_cast<double>(b));
    // a + b is exact in double: the sum of two floats.
    const double ab = static_cast<double>(a) + static_cast<double>(b);
    const long double sab = std::sin(ab), cab = std::cos(ab);

    Jx = beta == 0 ? 0 : unit_length(ca, sa * cb / ca / sb + 1);
    Jy = alfa == 0 ? 0 : unit_length(cb, sb * ca / cb / sa + 1);
    Jz = !(cab > static_cast<long double>(0.000001)) ? 0 : unit_length(ca, sa * sab / ca / cab + 1);
}

void p3to2d(float x, float y, float z, int16_t* novex, int16_t* novey) {
    // The centre comes first, so that no call falls between the extended values and their use
    // (the x87 registers do not survive a call).
    const int centre_x = getmaxx() / 2, centre_y = getmaxy() / 2;
    // The radian angles stay at double, their sines and cosines are taken afresh.
    const double al = static_cast<double>(radians(alfa));
    const double be = static_cast<double>(radians(beta));
    const long double ca = std::cos(al), sa = std::sin(al);
    const long double cb = std::cos(be), sb = std::sin(be);
    const long double jx = Jx, jy = Jy, jz = Jz;

    const long double column = (-jx * ca) * x + (jy * cb) * y + static_cast<long double>(centre_x);
    *novex = screen_int(column);
    const long double row = (jx * sa) * x + (jy * sb) * y - jz * z + static_cast<long double>(centre_y);
    *novey = screen_int(row);
}

}  // namespace dravenok
