// The transforms of the model, to the float: rotation, translation, scaling, and the model's
// guard against leaving the float range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "program/geometry.h"
#include "support.h"

namespace dravenok {
namespace {

// Fixed decimals let the tests pin a float exactly: the widening to double loses nothing, so only
// the printed rounding hides digits. Text too long for buf is cut.
std::string vertex(int i, int decimals = 6) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.*f, %.*f, %.*f)", decimals, static_cast<double>(matvrch[i][0]), decimals,
                  static_cast<double>(matvrch[i][1]), decimals, static_cast<double>(matvrch[i][2]));
    return buf;
}

// Only new_cube fills this; max_drift and unchanged compare against it, so a test calls new_cube
// before either.
float initial_cube[8][3];

// A fresh picture with the initial cube, remembered for comparison.
void new_cube() {
    test::start_picture();
    std::memcpy(initial_cube, matvrch, sizeof initial_cube);
}

// The largest change of a single coordinate, not the distance a vertex moved.
float max_drift() {
    float d = 0;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) d = std::max(d, std::fabs(matvrch[i][k] - initial_cube[i][k]));
    return d;
}

// Compares bytes, so it is stricter than ==: a zero that became -0 counts as a change.
bool unchanged() { return std::memcmp(matvrch, initial_cube, sizeof initial_cube) == 0; }

struct Step {
    char osa;
    int steps;
    int v;
    const char* expected;
};

TEST(Transforms, RotationsOfTenDegrees) {
    // Vertex 1 starts at (30, 0, 0), so one step about z gives 30 cos 10 = 29.544233 and 30 sin 10
    // = 5.209445. Vertex 6 starts at (30, 30, 30) and gets their difference and sum.
    const Step cases[] = {
        {'z', 1, 1, "(29.544233, 5.209445, 0.000000)"},   {'z', 1, 6, "(24.334787, 34.753677, 30.000000)"},
        {'x', 1, 6, "(30.000000, 24.334787, 34.753677)"}, {'y', 1, 6, "(34.753677, 30.000000, 24.334787)"},
        {'y', 1, 1, "(29.544233, 0.000000, -5.209445)"},
    };
    for (const Step& c : cases) {
        new_cube();
        for (int i = 0; i < c.steps; ++i) otoc3d(c.osa, 10);
        EXPECT_EQ(vertex(c.v), c.expected) << c.osa << " vertex " << c.v;
    }
}

TEST(Transforms, DriftOfTenDegreeStepsAboutZ) {
    new_cube();
    for (int i = 0; i < 9; ++i) otoc3d('z', 10);
    EXPECT_EQ(vertex(1, 7), "(0.0000043, 30.0000000, 0.0000000)");
    // Goes on from the 90 degrees above without a reset, to 180 here and 360 below, so the
    // rounding of every step adds up.
    for (int i = 0; i < 9; ++i) otoc3d('z', 10);
    EXPECT_EQ(vertex(1, 6), "(-30.000002, 0.000005, 0.000000)");
    // Cuts out the y field: 2 skips the comma and the space, 9 is the length of the expected text.
    EXPECT_EQ(vertex(1, 7).substr(vertex(1, 7).find(',') + 2, 9), "0.0000053");
    for (int i = 0; i < 18; ++i) otoc3d('z', 10);
    for (int v : {0, 3, 5, 6})
        for (int k = 0; k < 3; ++k) EXPECT_EQ(matvrch[v][k], initial_cube[v][k]) << "vertex " << v;
    char y[32], x[32];
    for (int v : {1, 2}) {
        std::snprintf(y, sizeof y, "%.7f", static_cast<double>(matvrch[v][1]));
        EXPECT_STREQ(y, "-0.0000080") << "vertex " << v;
    }
    for (int v : {4, 7}) {
        std::snprintf(x, sizeof x, "%.7f", static_cast<double>(matvrch[v][0]));
        EXPECT_STREQ(x, "0.0000080") << "vertex " << v;
    }
}

TEST(Transforms, FullTurnsAndStepsBack) {
    for (char osa : {'x', 'y', 'z'}) {
        new_cube();
        for (int i = 0; i < 360; ++i) otoc3d(osa, 1);
        EXPECT_LE(max_drift(), 0.00007f) << osa;
        new_cube();
        otoc3d(osa, 10);
        otoc3d(osa, -10);
        // The bound is smaller than the gap between floats near 30 (about 0.0000019), so
        // coordinates of 30 must come back exactly and only zeros may keep a residue.
        EXPECT_LE(max_drift(), 0.0000004f) << osa;
    }
    new_cube();
    otoc3d('z', 0);   // cos 0 = 1, sin 0 = 0: nothing moves
    otoc3d('X', 10);  // no such axis: nothing moves
    otoc3d('w', 10);
    EXPECT_TRUE(unchanged());
}

TEST(Transforms, TranslationsAndScaling) {
    new_cube();
    posun3d(0, 10.0f);
    for (int v = 0; v < 8; ++v) EXPECT_EQ(matvrch[v][0], initial_cube[v][0] + 10) << v;
    // Scaling is about the origin, so it stretches the earlier shift too: vertex 0 goes from 10 to
    // 11.
    zvec3d(zvetseni);
    EXPECT_EQ(vertex(0), "(11.000000, 0.000000, 0.000000)");
    new_cube();
    posun3d(0, 10.0f);
    posun3d(0, -10.0f);
    EXPECT_TRUE(unchanged());

    const float zmenseni = 1 / zvetseni;
    EXPECT_EQ(zmenseni, 0.90909088f);
    zvec3d(zvetseni);
    EXPECT_EQ(vertex(6), "(33.000000, 33.000000, 33.000000)");
    zvec3d(zmenseni);
    // The order of the two scalings matters: enlarging first ends one float below 30, while
    // shrinking first, as below, returns to exactly 30.
    EXPECT_EQ(vertex(6), "(29.999998, 29.999998, 29.999998)");
    new_cube();
    zvec3d(zmenseni);
    EXPECT_EQ(vertex(6), "(27.272726, 27.272726, 27.272726)");
    zvec3d(zvetseni);
    EXPECT_EQ(matvrch[6][0], 30.0f);

    new_cube();
    zvec3d(1);
    EXPECT_TRUE(unchanged());
    zvec3d(-1);
    EXPECT_EQ(vertex(6), "(-30.000000, -30.000000, -30.000000)");
    zvec3d(0);
    // Compares with == because -30 times 0 is -0, which equals 0 but differs in its bytes.
    for (int v = 0; v < 8; ++v)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(matvrch[v][k], 0.0f);
}

// A transform whose result would leave the float range, or not be a number, keeps the model.
TEST(Transforms, TheModelNeverLeavesTheFloatRange) {
    new_cube();
    // 30 times 1e38 is 3e39, above the largest float of about 3.4e38.
    zvec3d(1e38f);
    EXPECT_TRUE(unchanged());
    zvec3d(INFINITY);  // the shrink factor of a scale factor of 0
    EXPECT_TRUE(unchanged());
    posun3d(1, INFINITY);
    EXPECT_TRUE(unchanged());
    posun3d(1, 3e38f);
    posun3d(1, 3e38f);  // the second would overflow
    // The first move fits and swallows the starting coordinate; the refused second one must leave
    // its result in place.
    EXPECT_EQ(matvrch[4][1], 3e38f);
    new_cube();
    zvec3d(0);
    zvec3d(INFINITY);  // 0 times infinity is not a number
    // A NaN in x or z would make the sum NaN, which equals nothing, so the check would fail.
    for (int v = 0; v < 8; ++v) EXPECT_EQ(std::fabs(matvrch[v][0]) + std::fabs(matvrch[v][2]), 0.0f);
    new_cube();
    posun3d(3, 10);  // no such axis
    posun3d(-1, 10);
    EXPECT_TRUE(unchanged());
}

}  // namespace
}  // namespace dravenok
