// The numbers' panel beside the picture (window, terminal, web page): every value in the
// shortest text of its own type, the step's matrix and the vertex table in right-aligned
// columns, every line within the panel's width even for the widest values, and the edges
// against the side the steps so far give.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "numbers/numbers.h"

namespace dravenok {
namespace {

Numbers cube(float side) {
    Numbers n;
    n.graphics = true;
    const float corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                 {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) n.vertices[i][k] = corners[i][k] * side;
    n.projection.drawn = true;
    for (int i = 0; i < 8; ++i) n.projection.points[i][0] = n.projection.points[i][1] = static_cast<int16_t>(300 + i);
    return n;
}

// The end column of each blank-separated word of `line`.
std::vector<size_t> word_ends(const std::string& line) {
    std::vector<size_t> ends;
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] != ' ' && (i + 1 == line.size() || line[i + 1] == ' ')) ends.push_back(i);
    return ends;
}

// The lines that make the matrix: those between bars.
std::vector<std::string> matrix_of(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    for (const std::string& l : lines)
        if (l.find('|') != std::string::npos) rows.push_back(l);
    return rows;
}

TEST(Panel, TheScaleFactorReadsAsItsFloatAndTheMatrixLinesUp) {
    Numbers n = cube(30);
    n.step.transform = Transform::scaling;
    n.step.count = 1;
    n.step.key = 'v';
    n.step.factor = 1.1f;
    n.step.applied = true;
    const std::vector<std::string> m = matrix_of(numbers_panel(n));
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0], "  | 1.1   0   0 0 |");
    EXPECT_EQ(m[3], "  |   0   0   0 1 |");
    for (const std::string& row : m) EXPECT_EQ(word_ends(row), word_ends(m[0])) << row;
}

// Every value the panel names, distinct from every other, so that a line that reads the wrong
// one shows it: the settings and unit lengths, then each kind of step's lines and matrix.
TEST(Panel, EachValueOnItsLine) {
    Numbers n = cube(30);
    n.wait = 7;
    n.angles[0] = 45;
    n.angles[1] = 20;
    n.steps[0] = 7.5f;
    n.steps[1] = -2.25f;
    n.steps[2] = 1.5f;
    n.units[0] = 0.5f;
    n.units[1] = 0.25f;
    n.units[2] = 0.125f;
    TransformWorkings& s = n.step;
    s.count = 3;
    s.axis_letter = 'y';
    s.degrees = 12;
    s.radians = 0.2f;
    s.sine = 0.3;
    s.cosine = 0.4;
    s.axis = 2;
    s.distance = -3.5f;
    s.factor = 1.25f;
    const std::vector<std::string> head = {"Key wait 7, picture", "alfa 45  beta 20", "Jx 0.5  Jy 0.25  Jz 0.125",
                                           "otoceni 7.5  posunuti -2.25  zvetseni 1.5", ""};
    const struct {
        Transform transform;
        char key;
        bool applied;
        std::vector<std::string> step;
    } cases[] = {
        {Transform::rotation,
         'y',
         true,
         {"Step 3, key y", "  rotation about y by 12", "  uh 0.2", "  c  0.4", "  s  0.3", "  |  c 0 s 0 |",
          "  |  0 1 0 0 |", "  | -s 0 c 0 |", "  |  0 0 0 1 |"}},
        {Transform::translation,
         'n',
         false,
         {"Step 3, key n (model kept)", "  move along z by -3.5", "  | 1 0 0    0 |", "  | 0 1 0    0 |",
          "  | 0 0 1 -3.5 |", "  | 0 0 0    1 |"}},
        {Transform::scaling,
         'v',
         true,
         {"Step 3, key v", "  scale by 1.25", "  | 1.25    0    0 0 |", "  |    0 1.25    0 0 |",
          "  |    0    0 1.25 0 |", "  |    0    0    0 1 |"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.transform));
        s.transform = c.transform;
        s.key = c.key;
        s.applied = c.applied;
        std::vector<std::string> want = head;
        want.insert(want.end(), c.step.begin(), c.step.end());
        std::vector<std::string> lines = numbers_panel(n);
        ASSERT_GE(lines.size(), want.size());
        lines.resize(want.size());
        EXPECT_EQ(lines, want);
    }
}

struct Wide {
    const char* name;
    Transform transform;
    float value;       // the distance or the factor
    float coordinate;  // every vertex coordinate
    int16_t point;     // every screen coordinate
};

TEST(Panel, EveryLineFitsAndEveryColumnLinesUpForTheWidestValues) {
    const Wide cases[] = {
        {"rotation", Transform::rotation, 0, 30, 319},
        {"a move by the largest float", Transform::translation, -FLT_MAX, -FLT_MAX, -32768},
        {"a scaling by the smallest float", Transform::scaling, -FLT_TRUE_MIN, -FLT_TRUE_MIN, -32768},
        {"vertices of 14 characters", Transform::scaling, 1.1f, -1.17549435e-38f, -32768},
    };
    for (const Wide& c : cases) {
        SCOPED_TRACE(c.name);
        Numbers n = cube(1);
        for (auto& v : n.vertices)
            for (float& x : v) x = c.coordinate;
        for (auto& p : n.projection.points) p[0] = p[1] = c.point;
        n.step.transform = c.transform;
        n.step.count = 99999;
        n.step.key = 'x';
        n.step.axis_letter = 'x';
        n.step.degrees = -32768;
        n.step.radians = -FLT_MAX;
        n.step.cosine = -DBL_MAX;
        n.step.sine = -DBL_MIN;
        n.step.axis = 2;
        n.step.distance = c.value;
        n.step.factor = c.value;
        n.step.scale = -1.23456789e-300L;
        const std::vector<std::string> lines = numbers_panel(n);
        for (const std::string& l : lines) EXPECT_LE(static_cast<int>(l.size()), panel_columns) << l;
        const std::vector<std::string> m = matrix_of(lines);
        ASSERT_EQ(m.size(), 4u);
        for (const std::string& row : m) EXPECT_EQ(word_ends(row), word_ends(m[0])) << row;
        // The vertex table, from its header: every row's columns end where the header's do.
        size_t header = 0;
        while (header < lines.size() && lines[header].find("#") == std::string::npos) ++header;
        ASSERT_LT(header + 8, lines.size());
        const std::vector<size_t> ends = word_ends(lines[header]);
        for (size_t i = header + 1; i <= header + 8; ++i) EXPECT_EQ(word_ends(lines[i]), ends) << lines[i];
    }
}

// Two enlargements by 1.1: the edges are compared with 30 x 1.1 x 1.1, not with 30, so that
// what is left is the floats' rounding.
TEST(Panel, EdgesAgainstTheSideTheStepsGive) {
    Numbers n = cube(36.3f);
    n.step.scale = static_cast<long double>(1.1f) * 1.1f;
    n.edge_count = 1;
    n.edges[0] = {0, 1, static_cast<double>(30 * n.step.scale + 1e-6L), 0};
    const std::vector<std::string> lines = numbers_panel(n);
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind("Edges", 0) != 0) ++at;
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines[at], "Edges: length - side 36.3000016");
    EXPECT_EQ(lines[at + 1], " 0-1 +1.00e-06");
}

}  // namespace
}  // namespace dravenok
