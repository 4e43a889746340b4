// The axonometric projection: unit lengths, screen points, and the rounding that places them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "pc/graphics.h"
#include "program/geometry.h"
#include "program/rounding.h"
#include "support.h"

namespace dravenok {
namespace {

std::string five(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2.5f", static_cast<double>(v));
    return buf;
}

TEST(Projection, DefaultAnglesGiveAnIsometricViewOneFloatStepApart) {
    test::reset_program();
    vektory();
    EXPECT_EQ(Jx, 0.81649661f);
    EXPECT_EQ(Jy, 0.81649661f);
    EXPECT_EQ(Jz, 0.81649655f);
    EXPECT_EQ(Jz, std::nextafter(Jx, 0.0f));
}

struct UnitCase {
    int16_t alfa, beta;
    const char *jx, *jy, *jz;
};

TEST(Projection, UnitLengthsAsTheHelpScreenShowsThem) {
    const UnitCase cases[] = {
        {30, 30, "0.81650", "0.81650", "0.81650"},
        {45, 0, "0.00000", "1.00000", "1.00000"},  // the x axis collapses
        {0, 30, "1.00000", "0.00000", "1.00000"},
        {0, 0, "0.00000", "0.00000", "1.00000"},
        {45, 45, "1.00000", "1.00000", "0.00000"},  // cos(a + b) just below 0: z degenerates
        {30, 60, "1.00000", "1.00000", "0.00000"},
        {89, 1, "1.00000", "1.00000", "0.00000"},
        {44, 45, "0.99154", "0.99123", "0.18523"},
        {60, 60, "1.41421", "1.41421", "0.00000"},
        {10, 20, "0.83342", "0.60794", "0.96738"},
        {20, 10, "0.60794", "0.83342", "0.96738"},
        {-10, -10, "0.71802", "0.71802", "0.98433"},
        // No real unit length (negative radicand, or a zero one that rounding leaves at about
        // 1e-19): such an axis gets 0, like a degenerate one.
        {90, 30, "0.00000", "1.15470", "0.00000"},
        {-30, 60, "1.41421", "0.00000", "1.41421"},
        {30, -30, "0.00000", "0.00000", "1.15470"},
        {74, -74, "0.00000", "0.00000", "3.62795"},
        // Where the float angles leave a radicand slightly above zero, or the cosine is near
        // zero, the formulas run unchanged: large, but finite.
        {150, 30, "0.00000", "4261.85107", "0.00000"},
        {-30, 90, "1.15470", "-3634.31348", "0.00000"},
    };
    for (const UnitCase& c : cases) {
        alfa = c.alfa;
        beta = c.beta;
        vektory();
        EXPECT_EQ(five(Jx), c.jx) << c.alfa << "/" << c.beta;
        EXPECT_EQ(five(Jy), c.jy) << c.alfa << "/" << c.beta;
        EXPECT_EQ(five(Jz), c.jz) << c.alfa << "/" << c.beta;
    }
}

// Every angle pair the angle fields can hold gives finite unit lengths.
TEST(Projection, EveryPairOfFieldAnglesGivesFiniteUnitLengths) {
    for (int a = -99; a <= 999; a += 1) {
        for (int b = -99; b <= 999; b += 7) {
            alfa = static_cast<int16_t>(a);
            beta = static_cast<int16_t>(b);
            vektory();
            for (float j : {Jx, Jy, Jz}) ASSERT_TRUE(std::isfinite(j)) << a << "/" << b << " " << j;
        }
    }
}

struct Corner {
    float x, y, z;
    int16_t col, row;
};

TEST(Projection, CubeCornersLandOnTheirPixels) {
    test::start_picture();
    const Corner corners[] = {
        {0, 0, 0, 319, 239},   {30, 0, 0, 297, 251},  {0, 30, 0, 340, 251},  {0, 0, 30, 319, 214},
        {30, 30, 0, 319, 263}, {30, 0, 30, 297, 226}, {0, 30, 30, 340, 226}, {30, 30, 30, 319, 239},
    };
    for (const Corner& c : corners) {
        int16_t col = 0, row = 0;
        p3to2d(c.x, c.y, c.z, &col, &row);
        EXPECT_EQ(col, c.col) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(row, c.row) << c.x << "," << c.y << "," << c.z;
    }
}

std::pair<int, int> point(int col, int row) { return {col, row}; }

TEST(Projection, CollapsedAxesAndTheEgaCentre) {
    test::start_picture();
    alfa = 45;
    beta = 0;
    vektory();
    int16_t col, row;
    p3to2d(30, 0, 0, &col, &row);
    EXPECT_EQ(point(col, row), point(319, 239));
    p3to2d(0, 30, 0, &col, &row);
    EXPECT_EQ(point(col, row), point(349, 239));
    p3to2d(0, 0, 30, &col, &row);
    EXPECT_EQ(point(col, row), point(319, 209));

    test::start_picture(Adapter::ega);
    p3to2d(0, 0, 0, &col, &row);
    EXPECT_EQ(point(col, row), point(319, 174));
}

TEST(Projection, ScreenIntsTruncateAndKeepTheLow16Bits) {
    EXPECT_EQ(screen_int(297.79L), 297);
    EXPECT_EQ(screen_int(-0.7L), 0);
    EXPECT_EQ(screen_int(40000.3L), -25536);
    EXPECT_EQ(screen_int(-40000.3L), 25536);
    EXPECT_EQ(screen_int(65536.0L * 3 + 5), 5);
    // Beyond 64 bits and not a number: off the screen.
    EXPECT_EQ(screen_int(1e30L), 32767);
    EXPECT_EQ(screen_int(-1e30L), -32768);
    EXPECT_EQ(screen_int(INFINITY), 32767);
    EXPECT_EQ(screen_int(NAN), -32768);
    int64_t t;
    EXPECT_TRUE(truncate64(-9223372036854775808.0L, &t));
    EXPECT_EQ(t, INT64_MIN);
    EXPECT_FALSE(truncate64(9223372036854775808.0L, &t));
}

// Towards zero where rounding to the nearest would go the other way: halves either side of an
// even number, values a hair off an integer, and the largest that fit.
TEST(Projection, TruncationTowardsZeroWhereRoundingDiffers) {
    const struct {
        long double v;
        int64_t t;
    } cases[] = {
        {2.5L, 2},
        {3.5L, 3},
        {-2.5L, -2},
        {-3.5L, -3},
        {0.5L, 0},
        {-0.5L, 0},
        {1 - 0x1p-64L, 0},
        {-1 + 0x1p-64L, 0},
        {297.99999L, 297},
        {-297.99999L, -297},
        {0x1p62L - 0.5L, (INT64_C(1) << 62) - 1},
        {-0x1p62L + 0.5L, -(INT64_C(1) << 62) + 1},
        {0x1p63L - 0.5L, INT64_MAX},
        {-0x1p63L + 0.5L, INT64_MIN + 1},
    };
    for (const auto& c : cases) {
        int64_t t = 12345;
        EXPECT_TRUE(truncate64(c.v, &t)) << static_cast<double>(c.v);
        EXPECT_EQ(t, c.t) << static_cast<double>(c.v);
    }
}

// The screen point as written: each term a product of long doubles in its stated grouping,
// the terms summed from left to right, the integer centre last; `alternative` sums the same
// terms in another order, as a reordered formula would.
struct Sums {
    long double written, alternative;
};

long double radian_angle(int16_t degrees) {
    return static_cast<double>(static_cast<long double>(degrees) * static_cast<long double>(3.141592653589793) /
                               static_cast<long double>(180.0f));
}

Sums column_sums(float x, float y) {
    const long double ca = std::cos(static_cast<double>(radian_angle(alfa)));
    const long double cb = std::cos(static_cast<double>(radian_angle(beta)));
    const long double tx = (-static_cast<long double>(Jx) * ca) * x, ty = (static_cast<long double>(Jy) * cb) * y;
    const long double centre = getmaxx() / 2;
    return {tx + ty + centre, ty + centre + tx};
}

Sums row_sums(float x, float y, float z) {
    const long double sa = std::sin(static_cast<double>(radian_angle(alfa)));
    const long double sb = std::sin(static_cast<double>(radian_angle(beta)));
    const long double tx = (static_cast<long double>(Jx) * sa) * x, ty = (static_cast<long double>(Jy) * sb) * y;
    const long double tz = static_cast<long double>(Jz) * z, centre = getmaxy() / 2;
    return {tx + ty - tz + centre, ty - tz + centre + tx};
}

int16_t truncated(long double v) { return static_cast<int16_t>(static_cast<int64_t>(v)); }

// Where the x and y terms cancel (equal angles give equal unit lengths, so points with x = y
// for the column and x = -y for the row), the written order lands exactly on the centre and a
// reordered sum can come out a hair below it, a whole pixel off after truncation. The points
// where the two orders part are found here, and each must get the written order's pixel.
TEST(Projection, TermsAreSummedInTheirWrittenOrder) {
    test::start_picture();
    for (int16_t angle : {30, 20, 45}) {
        alfa = beta = angle;
        vektory();
        ASSERT_EQ(Jx, Jy);
        int sensitive_columns = 0, sensitive_rows = 0;
        for (int k = -3000; k <= 3000; ++k) {
            const float v = static_cast<float>(k) * 0.173f;
            const Sums column = column_sums(v, v), row = row_sums(v, -v, 0);
            sensitive_columns += truncated(column.written) != truncated(column.alternative);
            sensitive_rows += truncated(row.written) != truncated(row.alternative);
            int16_t col = 0, r = 0;
            p3to2d(v, v, 0, &col, &r);
            ASSERT_EQ(col, truncated(column.written)) << "angle " << angle << ", x = y = " << v;
            p3to2d(v, -v, 0, &col, &r);
            ASSERT_EQ(r, truncated(row.written)) << "angle " << angle << ", x = -y = " << v;
        }
        EXPECT_GT(sensitive_columns, 10) << "angle " << angle;
        EXPECT_GT(sensitive_rows, 10) << "angle " << angle;
    }
}

}  // namespace
}  // namespace dravenok
