// The orthogonal axonometric projection: the unit lengths of the three axes, and the screen
// point of a model point. Every step is taken in extended precision (long double); a value is
// rounded only where it is stored (float) or handed to sin, cos, sqrt (double). The projection
// keeps its sines, cosines and factors in its workings (program/workings.h) as it uses them.
#include <cfloat>
#include <cmath>

#include "pc/graphics.h"
#include "program/geometry.h"
#include "program/rounding.h"
#include "program/workings.h"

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

ProjectionWorkings kept;

// 1 / (c * sqrt(radicand)), rounded to float. A radicand that is not above rounding noise has
// no real root (an exact zero comes out of the extended arithmetic as about 1e-19): 0.
float unit_length(long double c, long double radicand) {
    if (!(radicand > 1e-12L)) return 0;
    const long double root = std::sqrt(static_cast<double>(radicand));
    const float j = static_cast<float>(1.0L / (c * root));
    return std::isfinite(j) ? j : 0;
}

}  // namespace

const ProjectionWorkings& last_projection() { return kept; }

void keep_screen_points(const int16_t (&prevod)[8][2]) {
    for (int i = 0; i < 8; ++i) {
        kept.points[i][0] = prevod[i][0];
        kept.points[i][1] = prevod[i][1];
    }
    kept.drawn = true;
}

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
    const long double column_x = -jx * ca, column_y = jy * cb;
    const long double row_x = jx * sa, row_y = jy * sb;

    const long double column = column_x * x + column_y * y + static_cast<long double>(centre_x);
    *novex = screen_int(column);
    const long double row = row_x * x + row_y * y - jz * z + static_cast<long double>(centre_y);
    *novey = screen_int(row);

    kept.done = true;
    kept.centre_x = centre_x;
    kept.centre_y = centre_y;
    kept.cos_alfa = static_cast<double>(ca);
    kept.sin_alfa = static_cast<double>(sa);
    kept.cos_beta = static_cast<double>(cb);
    kept.sin_beta = static_cast<double>(sb);
    kept.column[0] = column_x;
    kept.column[1] = column_y;
    kept.column[2] = 0;
    kept.row[0] = row_x;
    kept.row[1] = row_y;
    kept.row[2] = -jz;  // the row subtracts jz * z: the same as adding (-jz) * z
}

}  // namespace dravenok
