// The numbers read off the program, their JSON Lines writer and the panel's text. Floats,
// doubles and long doubles are written as the shortest decimal that reads back as the same
// value of their type, a float's exact decimal from its own bits; a line is appended into one
// string, the parts that change only on the help screen made again only when they change. A
// panel line is plain ASCII, so that every host can draw it with its own font.
#include "numbers/numbers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "pc/screen.h"
#include "program/geometry.h"
#include "system/files.h"
#include "system/report.h"
#include "system/writes.h"

namespace dravenok {
namespace {

#ifndef __cpp_lib_to_chars
// A standard library without the floating to_chars (Emscripten's): its text found with printf,
// so that the web page's panel reads as the native one does. `single`: v is a float's value.

// The digits and the exponent of ten of printf's %e text.
int digits_of(const char* text, char* digits) {
    for (; *text != 'e'; ++text)
        if (*text != '.') *digits++ = *text;
    *digits = 0;
    return std::atoi(text + 1);
}

// to_chars's text: the fewest digits that read back as v (a digit more only comes closer, so a
// binary search finds them), the nearest of those, written fixed or in scientific notation,
// whichever is shorter (fixed on a tie); an integer longer than its digits is written whole.
std::string shortest_by_printf(double v, bool single) {
    const double a = std::fabs(v);
    char text[48], digits[24];
    const auto reads_back = [&] { return single ? std::strtof(text, nullptr) == a : std::strtod(text, nullptr) == a; };
    const auto nearest = [&](int count) {
        std::snprintf(text, sizeof text, "%.*e", count - 1, a);
        return reads_back();
    };
    int low = 1, high = single ? 9 : 17;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (nearest(mid))
            high = mid;
        else
            low = mid + 1;
    }
    nearest(low);
    int exponent = digits_of(text, digits);
    // At a power of two the values above are twice as far apart as those below: the decimal of
    // a digit fewer next above the nearest (where that is below) can read back.
    while (low > 1 && !nearest(low - 1) && std::strtod(text, nullptr) < a) {
        char up[24];
        int e = digits_of(text, up), i = low - 2;
        for (; i >= 0 && up[i] == '9'; --i) up[i] = '0';
        if (i >= 0) {
            ++up[i];
        } else {
            up[0] = '1';
            ++e;
        }
        std::snprintf(text, sizeof text, "%c.%se%d", up[0], up + 1, e);
        if (!reads_back()) break;
        std::memcpy(digits, up, sizeof up);
        exponent = e;
        --low;
    }
    const int count = low, e = exponent;
    // (More than 40 zeros after the point are never shorter than the scientific text.)
    char fixed[72], scientific[48];
    if (e < 0)
        std::snprintf(fixed, sizeof fixed, "0.%.*s%s", -e - 1, "0000000000000000000000000000000000000000", digits);
    else if (count <= e + 1)
        std::snprintf(fixed, sizeof fixed, "%.0f", a);
    else
        std::snprintf(fixed, sizeof fixed, "%.*s.%s", e + 1, digits, digits + e + 1);
    std::snprintf(scientific, sizeof scientific, "%c%s%se%c%02d", digits[0], count > 1 ? "." : "", digits + 1,
                  e < 0 ? '-' : '+', e < 0 ? -e : e);
    return (std::signbit(v) ? "-" : "") +
           std::string(std::strlen(fixed) <= std::strlen(scientific) ? fixed : scientific);
}
#endif

// Appends v's shortest text. An infinity is 1e999 or -1e999, a number too large for any
// reader's double, which JSON readers take as the infinity of its sign; not a number is null.
template <class F>
void put_shortest(std::string& out, F v) {
    if (!std::isfinite(v)) {
        out += std::isnan(v) ? "null" : v < 0 ? "-1e999" : "1e999";
        return;
    }
#ifdef __cpp_lib_to_chars
    char buf[64];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
#else
    if constexpr (sizeof(F) <= sizeof(double)) {
        out += shortest_by_printf(v, sizeof(F) < sizeof(double));
    } else {
        // Extended values, only in the file, which the web page does not write: enough digits.
        char buf[64];
        out.append(
            buf, static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.*Lg", std::numeric_limits<F>::max_digits10, v)));
    }
#endif
}

// The panel's text of v: its shortest, or inf, -inf or nan.
template <class F>
std::string shortest(F v) {
    if (!std::isfinite(v)) return std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf";
    std::string s;
    put_shortest(s, v);
    return s;
}

template <class I>
void put_integer(std::string& out, I v) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

const char* kind_name(Transform t) {
    switch (t) {
        case Transform::rotation: return "rotation";
        case Transform::translation: return "translation";
        case Transform::scaling: return "scaling";
        case Transform::none: break;
    }
    return "none";
}

// Appends a key value as a JSON string: the character for a printable ASCII one, else \u00NN.
void put_key(std::string& out, int key) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    if (key > 32 && key < 127 && key != '"' && key != '\\') {
        out += static_cast<char>(key);
    } else {
        out += "\\u00";
        out += hex[key >> 4 & 15];
        out += hex[key & 15];
    }
    out += '"';
}

// The bytes of the values a part of the line is made from, a long double's padding left out,
// so that the same bytes make the same text (0 and -0 differ, as their texts do).
struct Key {
    unsigned char bytes[128];
    size_t size = 0;
    template <class T>
    void add(const T& v) {
        constexpr bool extended = std::is_same_v<T, long double> && std::numeric_limits<long double>::digits == 64;
        constexpr size_t n = extended ? 10 : sizeof v;
        std::memcpy(bytes + size, &v, n);
        size += n;
    }
    bool operator==(const Key& k) const { return size == k.size && std::memcmp(bytes, k.bytes, size) == 0; }
};

// A part of the line whose values seldom change from one key wait to the next, and its text.
struct Kept {
    Key key;
    std::string text;
};

// Appends the part's text, made by `make` only when `key` differs from the last one's.
template <class Make>
void put_kept(std::string& out, Kept& kept, const Key& key, Make make) {
    if (kept.key.size == 0 || !(kept.key == key)) {
        kept.text.clear();
        make(kept.text);
        kept.key = key;
    }
    out += kept.text;
}
Kept kept_settings, kept_factors;

template <class T, class Write>
void list(std::string& out, const T* values, int count, Write write) {
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        write(out, values[i]);
    }
    out += ']';
}

struct Sink {
    int fd = -1;
    std::string path;
};
Sink sink;
Numbers latest;
bool published = false;
// The panel's lines of `latest`, made at the first ask after its publishing (`panel_made`).
std::vector<std::string> panel;
bool panel_made = false;
// The key wait in progress, while nobody has asked for its numbers yet.
bool pending = false;
unsigned long pending_wait = 0;

// The distance of two vertices: the differences, squares and sum in extended precision (the
// differences of two floats are exact there), its root rounded to double.
double distance(const float (&a)[3], const float (&b)[3]) {
    long double sum = 0;
    for (int k = 0; k < 3; ++k) {
        const long double d = static_cast<long double>(a[k]) - b[k];
        sum += d * d;
    }
    return static_cast<double>(std::sqrt(sum));
}

}  // namespace

Numbers read_numbers(unsigned long wait) {
    Numbers n;
    n.wait = wait;
    n.graphics = screen.mode == Mode::graphics;
    n.angles[0] = alfa;
    n.angles[1] = beta;
    n.steps[0] = otoceni;
    n.steps[1] = posunuti;
    n.steps[2] = zvetseni;
    n.units[0] = Jx;
    n.units[1] = Jy;
    n.units[2] = Jz;
    std::memcpy(n.vertices, matvrch, sizeof n.vertices);
    n.projection = last_projection();
    n.step = last_transform();
    // The edges as kresli visits them.
    for (int i = 0; i < 8; ++i)
        for (int j = i; j < 8; ++j)
            if (matsous[i][j] != 0) {
                const double length = distance(matvrch[i], matvrch[j]);
                n.edges[n.edge_count++] = {i, j, length, static_cast<double>(static_cast<long double>(length) - 30)};
            }
    return n;
}

void step_matrix(const TransformWorkings& step, double m[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1 : 0;
    const double c = step.cosine, s = step.sine;
    switch (step.transform) {
        case Transform::rotation:
            // The rows of the new coordinates: each formula's factors of the old x, y and z.
            if (step.axis_letter == 'x') {
                m[1][1] = c, m[1][2] = -s, m[2][1] = s, m[2][2] = c;
            } else if (step.axis_letter == 'y') {
                m[0][0] = c, m[0][2] = s, m[2][0] = -s, m[2][2] = c;
            } else if (step.axis_letter == 'z') {
                m[0][0] = c, m[0][1] = -s, m[1][0] = s, m[1][1] = c;
            }
            break;
        case Transform::translation:
            if (step.axis >= 0 && step.axis <= 2) m[step.axis][3] = step.distance;
            break;
        case Transform::scaling: m[0][0] = m[1][1] = m[2][2] = step.factor; break;
        case Transform::none: break;
    }
}

namespace {

// The digits of a whole number below 2^128, without leading zeros ("0" for none).
char* whole_digits(char* out, unsigned __int128 v) {
    if (v <= UINT64_MAX) return std::to_chars(out, out + 20, static_cast<uint64_t>(v)).ptr;
    constexpr uint64_t chunk = 10000000000000000000ull;  // 10^19
    out = whole_digits(out, v / chunk);
    uint64_t low = static_cast<uint64_t>(v % chunk);
    for (int i = 18; i >= 0; --i, low /= 10) out[i] = static_cast<char>('0' + low % 10);
    return out + 19;
}

// The digits of the fraction f / 2^k (0 < f < 2^k, k <= 149) after the point, every one: each
// the whole part of ten times what the digits before leave, until nothing is left (the last
// digit is a 5, from f's lowest set bit, the k-th place).
char* fraction_digits(char* out, uint64_t f, int k) {
    if (k <= 60) {
        const uint64_t below = (uint64_t{1} << k) - 1;
        for (; f; f &= below) {
            f *= 10;
            *out++ = static_cast<char>('0' + (f >> k));
        }
        return out;
    }
    // Three words, the lowest first, the point between bits 187 and 188, so that each digit
    // comes out as the top word's four highest bits.
    uint64_t w[3];
    const int shift = 188 - k;
    for (int i = 0; i < 3; ++i) {
        const int at = shift - 64 * i;  // where f's bit 0 lands in word i
        w[i] = at >= 64 ? 0 : at >= 0 ? f << at : at > -64 ? f >> -at : 0;
    }
    while (w[0] | w[1] | w[2]) {
        unsigned __int128 carry = 0;
        for (uint64_t& word : w) {
            carry += static_cast<unsigned __int128>(word) * 10;
            word = static_cast<uint64_t>(carry);
            carry >>= 64;
        }
        *out++ = static_cast<char>('0' + (w[2] >> 60));
        w[2] &= (uint64_t{1} << 60) - 1;
    }
    return out;
}

// exact_decimal's text at `out` (at most 1 + 39 + 1 + 149 characters), its end returned.
char* put_exact(char* out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (bits >> 31) *out++ = '-';  // -0 too, as printf writes it
    // v = m * 2^e, m of 24 bits at most; the zeros at m's end dropped, so that k below is the
    // place of the last digit.
    const int field = static_cast<int>(bits >> 23 & 0xFF);
    uint64_t m = bits & 0x7FFFFF;
    int e = field ? field - 150 : -149;
    if (field) m |= 0x800000;
    if (m == 0) {
        *out++ = '0';
        return out;
    }
    if (e < 0) {
        const int zeros = std::min(std::countr_zero(m), -e);
        m >>= zeros;
        e += zeros;
    }
    if (e >= 0) return whole_digits(out, static_cast<unsigned __int128>(m) << e);
    const int k = -e;
    out = whole_digits(out, k < 64 ? m >> k : 0);
    *out++ = '.';
    return fraction_digits(out, k < 64 ? m & ((uint64_t{1} << k) - 1) : m, k);
}

}  // namespace

std::string exact_decimal(float v) {
    if (!std::isfinite(v)) return "null";
    char buf[200];
    return std::string(buf, put_exact(buf, v));
}

std::string numbers_json(const Numbers& n) {
    std::string o;
    o.reserve(4096);
    const auto number = [](std::string& out, auto v) { put_shortest(out, v); };
    const auto integer = [](std::string& out, auto v) { put_integer(out, v); };
    // A field's name and what leads to it, then its value.
    const auto field = [&o](const char* name, auto v) {
        o += name;
        put_shortest(o, v);
    };
    o += "{\"wait\":";
    put_integer(o, n.wait);
    o += n.graphics ? ",\"screen\":\"picture\",\"alfa\":" : ",\"screen\":\"text\",\"alfa\":";
    // The settings and the projection's factors change only on the help screen.
    Key settings_key;
    for (const auto v : n.angles) settings_key.add(v);
    for (const auto v : n.steps) settings_key.add(v);
    for (const auto v : n.units) settings_key.add(v);
    put_kept(o, kept_settings, settings_key, [&n](std::string& t) {
        put_integer(t, n.angles[0]);
        t += ",\"beta\":";
        put_integer(t, n.angles[1]);
        for (const auto& [name, v] : {std::pair{",\"otoceni\":", n.steps[0]},
                                      {",\"posunuti\":", n.steps[1]},
                                      {",\"zvetseni\":", n.steps[2]},
                                      {",\"Jx\":", n.units[0]},
                                      {",\"Jy\":", n.units[1]},
                                      {",\"Jz\":", n.units[2]}}) {
            t += name;
            put_shortest(t, v);
        }
    });
    o += ",\"vertices\":";
    list(o, n.vertices, 8, [&](std::string& out, const float(&v)[3]) { list(out, v, 3, number); });
    o += ",\"vertices_exact\":";
    list(o, n.vertices, 8, [](std::string& out, const float(&v)[3]) {
        list(out, v, 3, [](std::string& o2, float c) {
            if (!std::isfinite(c)) {
                o2 += "\"null\"";
                return;
            }
            char buf[200];
            buf[0] = '"';
            char* end = put_exact(buf + 1, c);
            *end++ = '"';
            o2.append(buf, end);
        });
    });
    o += ",\"projection\":";
    const ProjectionWorkings& p = n.projection;
    if (!p.done) {
        o += "null";
    } else {
        Key factors_key;
        for (const auto v : {p.centre_x, p.centre_y}) factors_key.add(v);
        for (const auto v : {p.cos_alfa, p.sin_alfa, p.cos_beta, p.sin_beta}) factors_key.add(v);
        for (const auto& v : p.column) factors_key.add(v);
        for (const auto& v : p.row) factors_key.add(v);
        put_kept(o, kept_factors, factors_key, [&p, &number](std::string& t) {
            t += "{\"centre\":[";
            put_integer(t, p.centre_x);
            t += ',';
            put_integer(t, p.centre_y);
            t += ']';
            for (const auto& [name, v] : {std::pair{",\"cos_alfa\":", p.cos_alfa},
                                          {",\"sin_alfa\":", p.sin_alfa},
                                          {",\"cos_beta\":", p.cos_beta},
                                          {",\"sin_beta\":", p.sin_beta}}) {
                t += name;
                put_shortest(t, v);
            }
            t += ",\"column\":";
            list(t, p.column, 3, number);
            t += ",\"row\":";
            list(t, p.row, 3, number);
        });
        o += ",\"points\":";
        if (p.drawn)
            list(o, p.points, 8, [&](std::string& out, const int16_t(&q)[2]) { list(out, q, 2, integer); });
        else
            o += "null";
        o += '}';
    }
    o += ",\"step\":";
    const TransformWorkings& s = n.step;
    if (s.transform == Transform::none) {
        o += "null";
    } else {
        o += "{\"count\":";
        put_integer(o, s.count);
        o += ",\"key\":";
        put_key(o, s.key);
        o += ",\"transform\":\"";
        o += kind_name(s.transform);
        o += '"';
        if (s.transform == Transform::rotation) {
            o += ",\"osa\":";
            put_key(o, static_cast<unsigned char>(s.axis_letter));
            o += ",\"uhel\":";
            put_integer(o, s.degrees);
            field(",\"uh\":", s.radians);
            field(",\"sin\":", s.sine);
            field(",\"cos\":", s.cosine);
        }
        if (s.transform == Transform::translation) {
            o += ",\"osa\":";
            put_integer(o, s.axis);
            field(",\"dist\":", s.distance);
        }
        if (s.transform == Transform::scaling) field(",\"zvec\":", s.factor);
        double m[4][4];
        step_matrix(s, m);
        o += ",\"matrix\":";
        list(o, m, 4, [&](std::string& out, const double(&r)[4]) { list(out, r, 4, number); });
        o += s.applied ? ",\"applied\":true}" : ",\"applied\":false}";
    }
    o += ",\"edges\":[";
    for (int i = 0; i < n.edge_count; ++i) {
        const Numbers::Edge& e = n.edges[i];
        o += i ? ",{\"from\":" : "{\"from\":";
        put_integer(o, e.from);
        o += ",\"to\":";
        put_integer(o, e.to);
        field(",\"length\":", e.length);
        field(",\"drift\":", e.drift);
        o += '}';
    }
    o += "]}\n";
    return o;
}

namespace {

// One line of the panel, formatted as printf does.
__attribute__((format(printf, 2, 3))) void append_line(std::vector<std::string>& lines, const char* format, ...) {
    va_list args;
    va_start(args, format);
    lines.push_back(vformat(format, args));
    va_end(args);
}

// A table of `rows` x `cols` cells (row by row) as lines: each column right-aligned to its widest
// cell, `gap` blanks between columns, no blanks at the end of a line but the alignment's.
std::vector<std::string> aligned(const std::string* cells, int rows, int cols, int gap) {
    std::vector<size_t> width(static_cast<size_t>(cols), 0);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            width[static_cast<size_t>(j)] = std::max(width[static_cast<size_t>(j)], cells[i * cols + j].size());
    std::vector<std::string> lines;
    for (int i = 0; i < rows; ++i) {
        std::string line;
        for (int j = 0; j < cols; ++j) {
            const std::string& cell = cells[i * cols + j];
            if (j) line.append(static_cast<size_t>(gap), ' ');
            line.append(width[static_cast<size_t>(j)] - cell.size(), ' ');
            line += cell;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::vector<std::string> numbers_panel(const Numbers& n) {
    std::vector<std::string> lines;
    char buf[160];
    auto f = [](float v) { return shortest(v); };
    append_line(lines, "Key wait %lu, %s", n.wait, n.graphics ? "picture" : "help screen");
    append_line(lines, "alfa %d  beta %d", n.angles[0], n.angles[1]);
    append_line(lines, "Jx %s  Jy %s  Jz %s", f(n.units[0]).c_str(), f(n.units[1]).c_str(), f(n.units[2]).c_str());
    append_line(lines, "otoceni %s  posunuti %s  zvetseni %s", f(n.steps[0]).c_str(), f(n.steps[1]).c_str(),
                f(n.steps[2]).c_str());
    lines.emplace_back();
    const TransformWorkings& s = n.step;
    const std::string kept = s.applied ? "" : " (model kept)";
    switch (s.transform) {
        case Transform::none: append_line(lines, "No step yet"); break;
        case Transform::rotation:
            append_line(lines, "Step %lu, key %c%s", s.count, s.key, kept.c_str());
            append_line(lines, "  rotation about %c by %d", s.axis_letter, s.degrees);
            append_line(lines, "  uh %s", f(s.radians).c_str());
            append_line(lines, "  c  %s", shortest(s.cosine).c_str());
            append_line(lines, "  s  %s", shortest(s.sine).c_str());
            break;
        case Transform::translation:
            append_line(lines, "Step %lu, key %c%s", s.count, s.key, kept.c_str());
            append_line(lines, "  move along %c by %s", "xyz?"[s.axis >= 0 && s.axis <= 2 ? s.axis : 3],
                        f(s.distance).c_str());
            break;
        case Transform::scaling:
            append_line(lines, "Step %lu, key %c%s", s.count, s.key, kept.c_str());
            append_line(lines, "  scale by %s", f(s.factor).c_str());
            break;
    }
    if (s.transform != Transform::none) {
        // Each entry as the value it came from: a rotation's cosine and sine by name (their
        // values are above), the distance and the factor as the floats they are, found by
        // their places in the matrix of a stand-in step; the constant entries as numbers.
        double m[4][4], places[4][4];
        step_matrix(s, m);
        TransformWorkings stand_in = s;
        stand_in.cosine = 2;
        stand_in.sine = 3;
        stand_in.distance = 5;
        stand_in.factor = 7;
        step_matrix(stand_in, places);
        std::string entries[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const double p = places[i][j];
                std::string& e = entries[i][j];
                if (s.transform == Transform::rotation && (p == 2 || std::fabs(p) == 3))
                    e = p == 2 ? "c" : p == 3 ? "s" : "-s";
                else if (s.transform == Transform::translation && p == 5)
                    e = f(s.distance);
                else if (s.transform == Transform::scaling && p == 7)
                    e = f(s.factor);
                else
                    e = shortest(m[i][j]);
            }
        const std::vector<std::string> rows = aligned(&entries[0][0], 4, 4, 1);
        for (const std::string& row : rows) lines.push_back("  | " + row + " |");
    }
    lines.emplace_back();
    // The vertices, and their screen points once there are some, in columns as wide as their
    // widest value; where the points would not fit beside them they get a table of their own.
    std::string vertex_cells[9][5] = {{"#", "x", "y", "z", "screen"}};
    for (int i = 0; i < 8; ++i) {
        const float* v = n.vertices[i];
        std::string* cells = vertex_cells[i + 1];
        cells[0] = std::to_string(i);
        for (int k = 0; k < 3; ++k) cells[k + 1] = f(v[k]);
        if (n.projection.drawn)
            cells[4] = std::to_string(n.projection.points[i][0]) + "," + std::to_string(n.projection.points[i][1]);
    }
    // Beside them with two blanks between columns, else below them, else with one blank.
    std::string coordinates[9][4], points[9][2];
    for (int i = 0; i < 9; ++i) {
        for (int k = 0; k < 4; ++k) coordinates[i][k] = vertex_cells[i][k];
        points[i][0] = vertex_cells[i][0];
        points[i][1] = vertex_cells[i][4];
    }
    const auto fits = [](const std::vector<std::string>& t) {
        for (const std::string& line : t)
            if (static_cast<int>(line.size()) + 1 > panel_columns) return false;
        return true;
    };
    std::vector<std::string> table = aligned(&vertex_cells[0][0], 9, 5, 2);
    if (!fits(table)) {
        table = aligned(&coordinates[0][0], 9, 4, 2);
        if (!fits(table)) table = aligned(&coordinates[0][0], 9, 4, 1);
        if (n.projection.drawn) {
            table.emplace_back();
            for (const std::string& line : aligned(&points[0][0], 9, 2, 2)) table.push_back(line);
        }
    }
    for (const std::string& line : table) lines.push_back(" " + line);
    lines.emplace_back();
    // Against the side the steps so far give (rotations and moves keep it, scalings multiply
    // it), so that only the floats' rounding shows; 30 before the first scaling.
    const long double side = 30 * n.step.scale;
    append_line(lines, "Edges: length - side %.9Lg", side);
    std::string row;
    for (int i = 0; i < n.edge_count; ++i) {
        const Numbers::Edge& e = n.edges[i];
        const double drift = static_cast<double>(static_cast<long double>(e.length) - side);
        std::snprintf(buf, sizeof buf, "%s%d-%d %+.2e", row.empty() ? " " : "  ", e.from, e.to, drift);
        row += buf;
        if (i % 3 == 2 || i + 1 == n.edge_count) {
            lines.push_back(row);
            row.clear();
        }
    }
    return lines;
}

void open_numbers(const std::string& path) {
    close_numbers();
    if (path.empty()) return;
    const Opened out = open_output(AT_FDCWD, path.c_str(), Output::stream, true);
    if (out.fd < 0) {
        refuse_output("the numbers file", "cannot write the numbers to", path.c_str(), out.reason);
        return;
    }
    sink.fd = out.fd;
    sink.path = path;
}

void close_numbers() {
    if (sink.fd >= 0) close(sink.fd);
    sink.fd = -1;
    published = false;
    pending = false;
}

void numbers_due(unsigned long wait) {
    pending = sink.fd < 0;
    pending_wait = wait;
    if (!pending) publish_numbers(read_numbers(wait));
}

void publish_numbers(const Numbers& n) {
    latest = n;
    published = true;
    panel_made = false;
    if (sink.fd < 0) return;
    const std::string line = numbers_json(n);
    const long long start = line_start(sink.fd);
    if (const int error = write_all(sink.fd, line.data(), line.size())) {
        cut_back(sink.fd, start, line.data());
        report("dravenok: cannot write the numbers to %s: %s", sink.path.c_str(), std::strerror(error));
        note_failed_output();
        close(sink.fd);
        sink.fd = -1;
    }
}

const std::vector<std::string>& numbers_panel_lines() {
    static const std::vector<std::string> none;
    if (pending) {
        pending = false;
        publish_numbers(read_numbers(pending_wait));
    }
    if (!published) return none;
    if (!panel_made) {
        panel = numbers_panel(latest);
        panel_made = true;
    }
    return panel;
}

bool model_points(int (&points)[8][2]) {
    const ProjectionWorkings& p = last_projection();
    if (!p.drawn) return false;
    for (int i = 0; i < 8; ++i) {
        points[i][0] = p.points[i][0];
        points[i][1] = p.points[i][1];
    }
    return true;
}

}  // namespace dravenok
