// The numbers file (--numbers): the built program run headless with a key stream, every field of
// its lines checked against values this test computes from the written formulas (the unit
// lengths, the radian angle and its sine and cosine, the rotated, moved and scaled vertices,
// the projection's factors, the edges' lengths) and the screen points against the trace's lines.
#include "numbers/numbers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace dravenok {
namespace {

// A JSON value; numbers keep their text, so that a float is read back as a float.
struct Json {
    enum Kind { null, boolean, number, string, array, object } kind = null;
    std::string text;  // a number's digits, a string's characters, "true" or "false"
    std::vector<Json> items;
    std::map<std::string, Json> fields;

    const Json& operator[](const std::string& k) const {
        static const Json none;
        const auto it = fields.find(k);
        return it == fields.end() ? none : it->second;
    }
    const Json& operator[](size_t i) const { return items.at(i); }
    float f() const { return std::strtof(text.c_str(), nullptr); }
    double d() const { return std::strtod(text.c_str(), nullptr); }
    long double ld() const { return std::strtold(text.c_str(), nullptr); }
    long i() const { return std::strtol(text.c_str(), nullptr, 10); }
};

// The JSON the numbers' writer produces: no blanks, strings with \" \\ and \u escapes only.
Json parse(const char*& p) {
    Json v;
    if (*p == '{' || *p == '[') {
        const bool object = *p == '{';
        v.kind = object ? Json::object : Json::array;
        ++p;
        while (*p != '}' && *p != ']') {
            std::string key;
            if (object) {
                key = parse(p).text;
                EXPECT_EQ(*p, ':');
                ++p;
            }
            Json item = parse(p);
            if (object)
                v.fields[key] = item;
            else
                v.items.push_back(item);
            if (*p == ',') ++p;
        }
        ++p;
    } else if (*p == '"') {
        v.kind = Json::string;
        for (++p; *p != '"'; ++p) {
            if (*p == '\\' && p[1] == 'u') {
                v.text += static_cast<char>(std::strtol(std::string(p + 2, 4).c_str(), nullptr, 16));
                p += 5;
            } else {
                if (*p == '\\') ++p;
                v.text += *p;
            }
        }
        ++p;
    } else {
        const char* start = p;
        while (*p && std::strchr(",]}", *p) == nullptr) ++p;
        v.text.assign(start, p);
        v.kind = v.text == "null" ? Json::null : v.text == "true" || v.text == "false" ? Json::boolean : Json::number;
    }
    return v;
}

std::vector<Json> parse_lines(const std::string& text) {
    std::vector<Json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const char* p = line.c_str();
        lines.push_back(parse(p));
        EXPECT_EQ(*p, '\0') << line;
    }
    return lines;
}

// The exact decimal value of a float from first principles: v = m / 2^k with m a whole number,
// so v = m * 5^k / 10^k; the digits of m * 5^k by long multiplication.
std::string exact(float v) {
    std::string sign = std::signbit(v) ? "-" : "";
    long double x = std::fabs(static_cast<long double>(v));
    int k = 0;
    while (x != std::floor(x)) x *= 2, ++k;
    std::vector<int> digits;  // least significant first
    for (unsigned long long m = static_cast<unsigned long long>(x); m; m /= 10)
        digits.push_back(static_cast<int>(m % 10));
    for (int i = 0; i < k; ++i) {
        int carry = 0;
        for (int& d : digits) {
            const int t = d * 5 + carry;
            d = t % 10;
            carry = t / 10;
        }
        for (; carry; carry /= 10) digits.push_back(carry % 10);
    }
    while (static_cast<int>(digits.size()) <= k) digits.push_back(0);
    std::string s;
    for (size_t i = digits.size(); i-- > 0;) {
        s += static_cast<char>('0' + digits[i]);
        if (i == static_cast<size_t>(k) && k > 0) s += '.';
    }
    return (s == "0" ? "" : sign) + s;
}

// The bits of a float, for comparisons that tell 0 from -0.
uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

constexpr double pi = 3.141592653589793;

// The written formula of the unit lengths: 1 / (cos a * sqrt(sin a * cos b / cos a / sin b + 1)),
// the radians a and b floats, every step extended, the radicand and the sines' arguments doubles.
float unit_length(float a, float b) {
    const long double sa = std::sin(static_cast<double>(a)), ca = std::cos(static_cast<double>(a));
    const long double sb = std::sin(static_cast<double>(b)), cb = std::cos(static_cast<double>(b));
    return static_cast<float>(1.0L / (ca * std::sqrt(static_cast<double>(sa * cb / ca / sb + 1))));
}

float radians(int degrees) { return static_cast<float>(degrees * static_cast<long double>(pi) / 180.0f); }

using Model = std::vector<std::vector<float>>;

void expect_vertices(const Json& line, const Model& expected, const char* what) {
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) {
            const float got = line["vertices"][i][k].f();
            EXPECT_EQ(bits(got), bits(expected[i][k])) << what << " vertex " << i << " coordinate " << k << ": " << got;
            EXPECT_EQ(line["vertices_exact"][i][k].text, exact(expected[i][k])) << what << " vertex " << i;
        }
}

// The cube's twelve edges, in the order the model is drawn.
constexpr int edges[12][2] = {{0, 1}, {0, 3}, {0, 4}, {1, 2}, {1, 5}, {2, 3},
                              {2, 6}, {3, 7}, {4, 5}, {4, 7}, {5, 6}, {6, 7}};

void expect_edges(const Json& line, const Model& m) {
    ASSERT_EQ(line["edges"].items.size(), 12u);
    for (int e = 0; e < 12; ++e) {
        const Json& edge = line["edges"][e];
        const int a = edges[e][0], b = edges[e][1];
        EXPECT_EQ(edge["from"].i(), a);
        EXPECT_EQ(edge["to"].i(), b);
        long double sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += (static_cast<long double>(m[a][k]) - m[b][k]) * (m[a][k] - static_cast<long double>(m[b][k]));
        const double length = static_cast<double>(std::sqrt(sum));
        EXPECT_EQ(edge["length"].d(), length) << a << "-" << b;
        EXPECT_EQ(edge["drift"].d(), length - 30) << a << "-" << b;
    }
}

// Every picture's screen points are the ends of the last twelve lines drawn before its key
// wait: the picture's key waits are the trace's key reads while the graphics are open.
void expect_points_as_traced(const std::vector<Json>& lines, const std::string& trace) {
    std::vector<std::vector<int>> drawn;                  // the line calls since the start
    std::vector<std::vector<std::vector<int>>> at_reads;  // the last twelve at each key read of a picture
    bool open = false;
    std::istringstream in(trace);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("initgraph", 0) == 0) open = true;
        if (l.rfind("closegraph", 0) == 0) open = false;
        if (l.rfind("line ", 0) == 0) {
            std::istringstream args(l.substr(5));
            std::vector<int> v(4);
            args >> v[0] >> v[1] >> v[2] >> v[3];
            drawn.push_back(v);
        }
        if (l.rfind("getch", 0) == 0 && open) {
            ASSERT_GE(drawn.size(), 12u);
            at_reads.emplace_back(drawn.end() - 12, drawn.end());
        }
    }
    size_t read = 0;
    for (const Json& n : lines) {
        if (n["screen"].text != "picture") continue;
        ASSERT_LT(read, at_reads.size());
        const Json& points = n["projection"]["points"];
        for (int e = 0; e < 12; ++e) {
            const Json &from = points[edges[e][0]], &to = points[edges[e][1]];
            EXPECT_EQ((std::vector<int>{int(from[0].i()), int(from[1].i()), int(to[0].i()), int(to[1].i())}),
                      at_reads[read][e])
                << "key wait " << n["wait"].i() << " edge " << e;
        }
        ++read;
    }
    EXPECT_EQ(read, at_reads.size());
    EXPECT_GE(read, 7u);
}

// The exact decimals where their digits are hardest to get: the least and greatest
// subnormals, the least normal, the last places that fit one word of fraction and the first
// that do not, whole numbers on either side of 2^64, the greatest float, negative zero.
TEST(Numbers, ExactDecimalsOfHardFloats) {
    const struct {
        uint32_t bits;
        const char* text;
    } cases[] = {
        {0x00000001,
         "0.00000000000000000000000000000000000000000000140129846432481707092372958328991613128026194187651577175706828388979108268586060148663818836212158203125"},
        {0x007fffff,
         "0.00000000000000000000000000000000000001175494210692441075487029444849287348827052428745893333857174530571588870475618904265502351336181163787841796875"},
        {0x00800000,
         "0.000000000000000000000000000000000000011754943508222875079687365372222456778186655567720875215087517062784172594547271728515625"},
        {0x2d000001, "0.000000000007275958481545163891723859705962240695953369140625"},   // 60 places
        {0x2c800001, "0.0000000000036379792407725819458619298529811203479766845703125"},  // 61
        {0x21800000, "0.000000000000000000867361737988403547205962240695953369140625"},   // 2^-60
        {0x5f7fffff, "18446742974197923840"},
        {0x5f800000, "18446744073709551616"},  // 2^64
        {0x7f7fffff, "340282346638528859811704183484516925440"},
        {0x3dcccccd, "0.100000001490116119384765625"},
        {0xc1f00001, "-30.0000019073486328125"},
        {0x3f800000, "1"},
        {0x00000000, "0"},
        {0x80000000, "-0"},
        {0x7f800000, "null"},
        {0xffc00000, "null"},
    };
    for (const auto& c : cases) {
        float v;
        std::memcpy(&v, &c.bits, sizeof v);
        EXPECT_EQ(exact_decimal(v), c.text) << std::hex << c.bits;
        // The long multiplication above holds whole parts below 2^64.
        if (v != 0 && std::fabs(v) < 0x1p64f) {
            EXPECT_EQ(exact_decimal(v), exact(v)) << std::hex << c.bits;
        }
    }
}

TEST(Numbers, EveryFieldOfAKeyStream) {
    const std::string dir = test::temp_dir();
    const std::string file = dir + "/numbers.jsonl", trace = dir + "/trace";
    // The help screen; the picture; z, w, v, b, x; then the help screen again with new angles.
    const test::Process p = test::run_binary({"DRAVENOK_HOST=headless", "DRAVENOK_TRACE=" + trace},
                                             "\rzwvbxpi045\r020\r\r\033", "", {"--numbers=" + file});
    ASSERT_EQ(p.status, 0) << p.err;
    const std::vector<Json> lines = parse_lines(test::read_file(file));
    // 1 the help screen, 2 the picture, 3-7 the five transforms, 8 the help screen after p, then
    // a key wait for each key typed into its fields, and the last picture.
    ASSERT_GE(lines.size(), 9u);
    for (size_t w = 0; w < lines.size(); ++w) EXPECT_EQ(lines[w]["wait"].i(), static_cast<long>(w + 1));

    // The first key wait: the help screen before any picture.
    const Json& help = lines[0];
    EXPECT_EQ(help["screen"].text, "text");
    EXPECT_EQ(help["projection"].kind, Json::null);
    EXPECT_EQ(help["step"].kind, Json::null);
    EXPECT_EQ(help["alfa"].i(), 30);
    EXPECT_EQ(help["beta"].i(), 30);
    EXPECT_EQ(help["otoceni"].f(), 10.0f);
    EXPECT_EQ(help["posunuti"].f(), 10.0f);
    EXPECT_EQ(help["zvetseni"].f(), 1.1f);
    const float a = radians(30);
    const float j = unit_length(a, a);
    for (const char* name : {"Jx", "Jy"}) EXPECT_EQ(bits(help[name].f()), bits(j)) << name;
    const long double sab = std::sin(static_cast<double>(a) + a), cab = std::cos(static_cast<double>(a) + a);
    const long double sa = std::sin(static_cast<double>(a)), ca = std::cos(static_cast<double>(a));
    const float jz = static_cast<float>(1.0L / (ca * std::sqrt(static_cast<double>(sa * sab / ca / cab + 1))));
    EXPECT_EQ(bits(help["Jz"].f()), bits(jz));
    Model m = {{0, 0, 0}, {30, 0, 0}, {30, 0, 30}, {0, 0, 30}, {0, 30, 0}, {30, 30, 0}, {30, 30, 30}, {0, 30, 30}};
    expect_vertices(help, m, "initial");
    expect_edges(help, m);

    // The picture: the projection's factors at the default angles, in double radians.
    const Json& picture = lines[1];
    EXPECT_EQ(picture["screen"].text, "picture");
    const Json& proj = picture["projection"];
    EXPECT_EQ(proj["centre"][0].i(), 319);
    EXPECT_EQ(proj["centre"][1].i(), 239);
    const double al = static_cast<double>(30 * static_cast<long double>(pi) / 180.0f);
    EXPECT_EQ(proj["cos_alfa"].d(), std::cos(al));
    EXPECT_EQ(proj["sin_alfa"].d(), std::sin(al));
    EXPECT_EQ(proj["cos_beta"].d(), std::cos(al));
    EXPECT_EQ(proj["sin_beta"].d(), std::sin(al));
    const long double jl = j, jzl = jz;
    const long double column[3] = {-jl * std::cos(al), jl * std::cos(al), 0};
    const long double row[3] = {jl * std::sin(al), jl * std::sin(al), -jzl};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(proj["column"][k].ld(), column[k]) << k;
        EXPECT_EQ(proj["row"][k].ld(), row[k]) << k;
    }

    // z: ten degrees about z; the first vertices as the transforms' own test expects them.
    const Json& z = lines[2]["step"];
    EXPECT_EQ(z["count"].i(), 1);
    EXPECT_EQ(z["key"].text, "z");
    EXPECT_EQ(z["transform"].text, "rotation");
    EXPECT_EQ(z["osa"].text, "z");
    EXPECT_EQ(z["uhel"].i(), 10);
    const float uh = radians(10);
    EXPECT_EQ(bits(z["uh"].f()), bits(uh));
    EXPECT_EQ(bits(uh), bits(0.1745329201f));
    const double c = std::cos(static_cast<double>(uh)), s = std::sin(static_cast<double>(uh));
    EXPECT_EQ(z["cos"].d(), c);
    EXPECT_EQ(z["sin"].d(), s);
    const double rz[4][4] = {{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(z["matrix"][r][k].d(), rz[r][k]) << r << "," << k;
    EXPECT_EQ(z["applied"].text, "true");
    for (auto& v : m) {
        const float p0 = v[0];
        v[0] = static_cast<float>(p0 * static_cast<long double>(c) - v[1] * static_cast<long double>(s));
        v[1] = static_cast<float>(p0 * static_cast<long double>(s) + v[1] * static_cast<long double>(c));
    }
    expect_vertices(lines[2], m, "after z");
    EXPECT_EQ(lines[2]["vertices"][1][0].text, "29.544233");
    EXPECT_EQ(lines[2]["vertices"][1][1].text, "5.209445");
    EXPECT_EQ(lines[2]["vertices"][6][0].text, "24.334787");
    EXPECT_EQ(lines[2]["vertices"][6][1].text, "34.753677");
    expect_edges(lines[2], m);

    // w: plus posunuti along x.
    const Json& w = lines[3]["step"];
    EXPECT_EQ(w["transform"].text, "translation");
    EXPECT_EQ(w["key"].text, "w");
    EXPECT_EQ(w["osa"].i(), 0);
    EXPECT_EQ(w["dist"].f(), 10.0f);
    EXPECT_EQ(w["matrix"][0][3].d(), 10.0);
    for (auto& v : m) v[0] = static_cast<float>(static_cast<long double>(v[0]) + 10.0f);
    expect_vertices(lines[3], m, "after w");

    // v and b: times zvetseni, then times its float reciprocal.
    for (int line = 4; line <= 5; ++line) {
        const float factor = line == 4 ? 1.1f : 1 / 1.1f;
        const Json& step = lines[line]["step"];
        EXPECT_EQ(step["transform"].text, "scaling");
        EXPECT_EQ(step["key"].text, line == 4 ? "v" : "b");
        EXPECT_EQ(bits(step["zvec"].f()), bits(factor));
        for (int k = 0; k < 3; ++k) EXPECT_EQ(step["matrix"][k][k].f(), factor);
        for (auto& v : m)
            for (float& x : v) x = static_cast<float>(static_cast<long double>(x) * factor);
        expect_vertices(lines[line], m, line == 4 ? "after v" : "after b");
        expect_edges(lines[line], m);
    }
    EXPECT_EQ(bits(lines[5]["step"]["zvec"].f()), bits(0.90909088f));

    // x: the rotation's matrix about x, the last step until the end.
    const Json& x = lines[6]["step"];
    EXPECT_EQ(x["count"].i(), 5);
    const double rx[4][4] = {{1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(x["matrix"][r][k].d(), rx[r][k]) << r << "," << k;
    for (auto& v : m) {
        const float p1 = v[1];
        v[1] = static_cast<float>(p1 * static_cast<long double>(c) - v[2] * static_cast<long double>(s));
        v[2] = static_cast<float>(p1 * static_cast<long double>(s) + v[2] * static_cast<long double>(c));
    }
    expect_vertices(lines[6], m, "after x");

    // p and new angles 45 and 20: the help screen keeps the last step; the unit lengths follow.
    const Json& last = lines.back();
    EXPECT_EQ(last["screen"].text, "picture");
    EXPECT_EQ(last["alfa"].i(), 45);
    EXPECT_EQ(last["beta"].i(), 20);
    EXPECT_EQ(bits(last["Jx"].f()), bits(unit_length(radians(45), radians(20))));
    EXPECT_EQ(bits(last["Jy"].f()), bits(unit_length(radians(20), radians(45))));
    EXPECT_EQ(last["step"]["count"].i(), 5);
    EXPECT_EQ(lines[7]["screen"].text, "text");
    expect_vertices(last, m, "at the end");

    expect_points_as_traced(lines, test::read_file(trace));
}

TEST(Numbers, TheFileIsOpenedAsTheOtherOutputs) {
    const std::string dir = test::temp_dir();
    // An empty name is a usage error; a link is not followed, and the run goes on without, to
    // end with the status of a failed output.
    const test::Process empty = test::run_binary({"DRAVENOK_HOST=headless", "DRAVENOK_NUMBERS="}, "\033");
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("DRAVENOK_NUMBERS must name a file"), std::string::npos) << empty.err;
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/link").c_str()), 0);
    const test::Process linked =
        test::run_binary({"DRAVENOK_HOST=headless", "DRAVENOK_NUMBERS=" + dir + "/link"}, "\033");
    EXPECT_EQ(linked.status, 5);
    EXPECT_NE(linked.err.find("symbolic link"), std::string::npos) << linked.err;
    EXPECT_FALSE(std::ifstream(dir + "/target").good());
    // The variable works as the option does; the option wins.
    const test::Process both = test::run_binary({"DRAVENOK_HOST=headless", "DRAVENOK_NUMBERS=" + dir + "/var"}, "\033",
                                                "", {"--numbers=" + dir + "/option"});
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(parse_lines(test::read_file(dir + "/option")).size(), 1u);
    EXPECT_FALSE(std::ifstream(dir + "/var").good());
}

// Steps beyond the float range: +inf and -inf as JSON numbers that a JSON reader (Python's)
// takes back as the infinities of their signs.
TEST(Numbers, InfinitiesKeepTheirSignsThroughAJsonReader) {
    const std::string file = test::temp_dir() + "/numbers.jsonl";
    const test::Process p =
        test::run_binary({"DRAVENOK_HOST=headless"}, "o9e99\r-9e99\r1\r\rw\033", "", {"--numbers=" + file});
    ASSERT_EQ(p.status, 0) << p.err;
    const std::string script =
        "import json,sys\n"
        "n = [json.loads(l) for l in open(sys.argv[1])][-1]\n"
        "print(n['otoceni'], n['posunuti'], n['step']['dist'], n['step']['matrix'][0][3])\n";
    const std::string command = "python3 -c \"" + script + "\" " + file;
    FILE* reader = popen(command.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, reader) != nullptr;
    const int status = pclose(reader);
    if (status != 0 && !read) GTEST_SKIP() << "no python3 here";
    EXPECT_STREQ(line, "inf -inf -inf -inf\n");
    const std::vector<Json> lines = parse_lines(test::read_file(file));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["otoceni"].text, "1e999");
    EXPECT_EQ(lines.back()["posunuti"].text, "-1e999");
}

// Every command key's step, from a model moved and turned so that no coordinate is 0 or whole,
// the eleven keys in turn 32 times over: its matrix on homogeneous coordinates, applied to
// the vertices of the key wait before it in the arithmetic the transforms use (each row's
// products and sum extended, rounded to float once), gives this key wait's vertices to the
// bit, and moves as many coordinates as the step changes.
TEST(Numbers, EveryStepsMatrixMovesTheVerticesOfTheWaitBefore) {
    const struct {
        char key;
        const char* transform;
        int moved;  // of the 24 coordinates
    } steps[] = {
        {'x', "rotation", 16},   {'y', "rotation", 16},   {'z', "rotation", 16},   {'w', "translation", 8},
        {'s', "translation", 8}, {'h', "translation", 8}, {'n', "translation", 8}, {'q', "translation", 8},
        {'a', "translation", 8}, {'v', "scaling", 24},    {'b', "scaling", 24},
    };
    const std::string start = "\rwhqxyz";
    constexpr size_t rounds = 32;
    std::string keys = start;
    for (size_t round = 0; round < rounds; ++round)
        for (const auto& s : steps) keys += s.key;
    const std::string file = test::temp_dir() + "/numbers.jsonl";
    const test::Process p = test::run_binary({"DRAVENOK_HOST=headless"}, keys + "\033", "", {"--numbers=" + file});
    ASSERT_EQ(p.status, 0) << p.err;
    const std::vector<Json> lines = parse_lines(test::read_file(file));
    // The help screen, the first picture, then a key wait after each key.
    ASSERT_EQ(lines.size(), keys.size() + 1);
    const auto vertices_of = [](const Json& line) {
        Model m(8, std::vector<float>(3));
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 3; ++k) m[i][k] = line["vertices"][i][k].f();
        return m;
    };
    const Model before = vertices_of(lines[start.size()]);
    for (const auto& v : before)
        for (float c : v) ASSERT_NE(c, std::floor(c)) << "the start has a whole coordinate";
    for (size_t k = 0; k < rounds * std::size(steps); ++k) {
        const size_t wait = start.size() + 1 + k;
        const Json& step = lines[wait]["step"];
        const auto& want = steps[k % std::size(steps)];
        SCOPED_TRACE(std::string("key ") + want.key + ", round " + std::to_string(k / std::size(steps) + 1));
        ASSERT_EQ(step["key"].text, std::string(1, want.key));
        EXPECT_EQ(step["transform"].text, want.transform);
        EXPECT_EQ(step["count"].i(), static_cast<long>(start.size() - 1 + k + 1));
        EXPECT_EQ(step["applied"].text, "true");
        const Model old = vertices_of(lines[wait - 1]);
        Model moved = old;
        int changed = 0;
        for (int i = 0; i < 8; ++i) {
            for (int r = 0; r < 3; ++r) {
                long double sum = 0;
                for (int c = 0; c < 3; ++c) sum += static_cast<long double>(step["matrix"][r][c].d()) * old[i][c];
                sum += step["matrix"][r][3].d();
                moved[i][r] = static_cast<float>(sum);
                changed += bits(moved[i][r]) != bits(old[i][r]);
            }
        }
        for (int c = 0; c < 4; ++c) EXPECT_EQ(step["matrix"][3][c].d(), c == 3 ? 1.0 : 0.0) << "the matrix's last row";
        EXPECT_EQ(changed, want.moved);
        expect_vertices(lines[wait], moved, "after the step");
    }
}

}  // namespace
}  // namespace dravenok
