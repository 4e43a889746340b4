// The numbers' JSON Lines writer and the panel's text. Floats, doubles and long doubles are
// written as the shortest decimal that reads back as the same value of their type; a panel
// line is plain ASCII, so that every host can draw it with its own font.
#include "pictures/numbers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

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
    return (std::signbit(v) ? "-" : "") + std::string(std::strlen(fixed) <= std::strlen(scientific) ? fixed : scientific);
}
#endif

template <class F>
std::string shortest(F v) {
    if (!std::isfinite(v)) return "null";
#ifdef __cpp_lib_to_chars
    char buf[64];
    const char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, static_cast<size_t>(end - buf));
#else
    if constexpr (sizeof(F) <= sizeof(double)) {
        return shortest_by_printf(v, sizeof(F) < sizeof(double));
    } else {
        // Extended values, only in the file, which the web page does not write: enough digits.
        char buf[64];
        return std::string(buf, static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.*Lg", std::numeric_limits<F>::max_digits10, v)));
    }
#endif
}

const char* kind_name(StepKind k) {
    switch (k) {
        case StepKind::rotation: return "rotation";
        case StepKind::translation: return "translation";
        case StepKind::scaling: return "scaling";
        case StepKind::none: break;
    }
    return "none";
}

// A key value as a JSON string: the character for a printable ASCII one, else \u00NN.
std::string key_text(int key) {
    char buf[16];
    if (key > 32 && key < 127 && key != '"' && key != '\\')
        std::snprintf(buf, sizeof buf, "\"%c\"", key);
    else
        std::snprintf(buf, sizeof buf, "\"\\u%04x\"", key & 0xff);
    return buf;
}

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
// The reader of the key wait in progress whose numbers nobody has asked for yet.
void (*pending)(unsigned long) = nullptr;
unsigned long pending_wait = 0;

}  // namespace

void step_matrix(const Numbers::Step& step, double m[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1 : 0;
    const double c = step.cosine, s = step.sine;
    switch (step.kind) {
        case StepKind::rotation:
            // The rows of the new coordinates: each formula's factors of the old x, y and z.
            if (step.osa == 'x') {
                m[1][1] = c, m[1][2] = -s, m[2][1] = s, m[2][2] = c;
            } else if (step.osa == 'y') {
                m[0][0] = c, m[0][2] = s, m[2][0] = -s, m[2][2] = c;
            } else if (step.osa == 'z') {
                m[0][0] = c, m[0][1] = -s, m[1][0] = s, m[1][1] = c;
            }
            break;
        case StepKind::translation:
            if (step.axis >= 0 && step.axis <= 2) m[step.axis][3] = step.dist;
            break;
        case StepKind::scaling:
            m[0][0] = m[1][1] = m[2][2] = step.zvec;
            break;
        case StepKind::none: break;
    }
}

std::string exact_decimal(float v) {
    if (!std::isfinite(v)) return "null";
    // A float is an integer times 2^-149 at the finest, so 149 places hold every digit of it.
    char buf[256];
    std::snprintf(buf, sizeof buf, "%.149f", static_cast<double>(v));
    std::string s = buf;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string numbers_json(const Numbers& n) {
    std::string o;
    o.reserve(4096);
    auto number = [](std::string& out, auto v) { out += shortest(v); };
    auto integer = [](std::string& out, long long v) { out += std::to_string(v); };
    o += "{\"wait\":" + std::to_string(n.wait);
    o += ",\"screen\":\"";
    o += n.graphics ? "picture" : "text";
    o += "\",\"alfa\":" + std::to_string(n.alfa) + ",\"beta\":" + std::to_string(n.beta);
    o += ",\"otoceni\":" + shortest(n.otoceni) + ",\"posunuti\":" + shortest(n.posunuti) +
         ",\"zvetseni\":" + shortest(n.zvetseni);
    o += ",\"Jx\":" + shortest(n.Jx) + ",\"Jy\":" + shortest(n.Jy) + ",\"Jz\":" + shortest(n.Jz);
    o += ",\"vertices\":";
    list(o, n.vertices, 8, [&](std::string& out, const float (&v)[3]) { list(out, v, 3, number); });
    o += ",\"vertices_exact\":";
    list(o, n.vertices, 8, [](std::string& out, const float (&v)[3]) {
        list(out, v, 3, [](std::string& o2, float c) {
            o2 += '"';
            o2 += exact_decimal(c);
            o2 += '"';
        });
    });
    o += ",\"projection\":";
    if (!n.projected) {
        o += "null";
    } else {
        o += "{\"centre\":";
        list(o, n.centre, 2, integer);
        o += ",\"cos_alfa\":" + shortest(n.cos_alfa) + ",\"sin_alfa\":" + shortest(n.sin_alfa);
        o += ",\"cos_beta\":" + shortest(n.cos_beta) + ",\"sin_beta\":" + shortest(n.sin_beta);
        o += ",\"column\":";
        list(o, n.column, 3, number);
        o += ",\"row\":";
        list(o, n.row, 3, number);
        o += ",\"points\":";
        if (n.drawn)
            list(o, n.points, 8, [&](std::string& out, const int (&p)[2]) { list(out, p, 2, integer); });
        else
            o += "null";
        o += '}';
    }
    o += ",\"step\":";
    const Numbers::Step& s = n.step;
    if (s.kind == StepKind::none) {
        o += "null";
    } else {
        o += "{\"count\":" + std::to_string(s.count) + ",\"key\":" + key_text(s.key) + ",\"transform\":\"" +
             kind_name(s.kind) + "\"";
        if (s.kind == StepKind::rotation)
            o += ",\"osa\":" + key_text(static_cast<unsigned char>(s.osa)) + ",\"uhel\":" + std::to_string(s.uhel) +
                 ",\"uh\":" + shortest(s.uh) + ",\"sin\":" + shortest(s.sine) + ",\"cos\":" + shortest(s.cosine);
        if (s.kind == StepKind::translation) o += ",\"osa\":" + std::to_string(s.axis) + ",\"dist\":" + shortest(s.dist);
        if (s.kind == StepKind::scaling) o += ",\"zvec\":" + shortest(s.zvec);
        double m[4][4];
        step_matrix(s, m);
        o += ",\"matrix\":";
        list(o, m, 4, [&](std::string& out, const double (&r)[4]) { list(out, r, 4, number); });
        o += ",\"applied\":";
        o += s.applied ? "true" : "false";
        o += '}';
    }
    o += ",\"edges\":[";
    for (int i = 0; i < n.edge_count; ++i) {
        const Numbers::Edge& e = n.edges[i];
        if (i) o += ',';
        o += "{\"from\":" + std::to_string(e.from) + ",\"to\":" + std::to_string(e.to) + ",\"length\":" +
             shortest(e.length) + ",\"drift\":" + shortest(e.drift) + "}";
    }
    o += "]}\n";
    return o;
}

namespace {

// One line of the panel, formatted as printf does.
__attribute__((format(printf, 2, 3))) void append_line(std::vector<std::string>& lines, const char* format, ...) {
    char buf[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    lines.emplace_back(buf);
}

// A table of `rows` x `cols` cells (row by row) as lines: each column right-aligned to its widest
// cell, `gap` blanks between columns, no blanks at the end of a line but the alignment's.
std::vector<std::string> aligned(const std::string* cells, int rows, int cols, int gap) {
    std::vector<size_t> width(static_cast<size_t>(cols), 0);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) width[static_cast<size_t>(j)] = std::max(width[static_cast<size_t>(j)], cells[i * cols + j].size());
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
    append_line(lines, "alfa %d  beta %d", n.alfa, n.beta);
    append_line(lines, "Jx %s  Jy %s  Jz %s", f(n.Jx).c_str(), f(n.Jy).c_str(), f(n.Jz).c_str());
    append_line(lines, "otoceni %s  posunuti %s  zvetseni %s", f(n.otoceni).c_str(), f(n.posunuti).c_str(), f(n.zvetseni).c_str());
    lines.emplace_back();
    const Numbers::Step& s = n.step;
    const std::string kept = s.applied ? "" : " (model kept)";
    switch (s.kind) {
        case StepKind::none: append_line(lines, "No step yet"); break;
        case StepKind::rotation:
            append_line(lines, "Step %lu, key %c%s", s.count, s.key, kept.c_str());
            append_line(lines, "  rotation about %c by %d", s.osa, s.uhel);
            append_line(lines, "  uh %s", f(s.uh).c_str());
            append_line(lines, "  c  %s", shortest(s.cosine).c_str());
            append_line(lines, "  s  %s", shortest(s.sine).c_str());
            break;
        case StepKind::translation:
            append_line(lines, "Step %lu, key %c%s", s.count, s.key, kept.c_str());
            append_line(lines, "  move along %c by %s", "xyz?"[s.axis >= 0 && s.axis <= 2 ? s.axis : 3], f(s.dist).c_str());
            break;
        case StepKind::scaling:
            append_line(lines, "Step %lu, key %c%s", s.count, s.key, kept.c_str());
            append_line(lines, "  scale by %s", f(s.zvec).c_str());
            break;
    }
    if (s.kind != StepKind::none) {
        // Each entry as the value it came from: a rotation's cosine and sine by name (their
        // values are above), the distance and the factor as the floats they are, found by
        // their places in the matrix of a stand-in step; the constant entries as numbers.
        double m[4][4], places[4][4];
        step_matrix(s, m);
        Numbers::Step stand_in = s;
        stand_in.cosine = 2;
        stand_in.sine = 3;
        stand_in.dist = 5;
        stand_in.zvec = 7;
        step_matrix(stand_in, places);
        std::string entries[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const double p = places[i][j];
                std::string& e = entries[i][j];
                if (s.kind == StepKind::rotation && (p == 2 || std::fabs(p) == 3))
                    e = p == 2 ? "c" : p == 3 ? "s" : "-s";
                else if (s.kind == StepKind::translation && p == 5)
                    e = f(s.dist);
                else if (s.kind == StepKind::scaling && p == 7)
                    e = f(s.zvec);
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
        if (n.drawn) cells[4] = std::to_string(n.points[i][0]) + "," + std::to_string(n.points[i][1]);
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
        if (n.drawn) {
            table.emplace_back();
            for (const std::string& line : aligned(&points[0][0], 9, 2, 2)) table.push_back(line);
        }
    }
    for (const std::string& line : table) lines.push_back(" " + line);
    lines.emplace_back();
    // Against the side the steps so far give (rotations and moves keep it, scalings multiply
    // it), so that only the floats' rounding shows; 30 before the first scaling.
    const long double side = 30 * n.scale;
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
        if (out.reason == in_use_by_another_run)
            report("dravenok: the numbers file %s is in use by another run", path.c_str());
        else
            report("dravenok: cannot write the numbers to %s: %s", path.c_str(), out.reason);
        note_failed_output();
        return;
    }
    sink.fd = out.fd;
    sink.path = path;
}

void close_numbers() {
    if (sink.fd >= 0) close(sink.fd);
    sink.fd = -1;
    published = false;
    pending = nullptr;
}

void numbers_due(unsigned long wait, void (*take)(unsigned long wait)) {
    pending = nullptr;
    if (sink.fd >= 0) return take(wait);
    pending = take;
    pending_wait = wait;
}

void publish_numbers(const Numbers& n) {
    latest = n;
    published = true;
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

const Numbers* latest_numbers() {
    if (void (*take)(unsigned long) = pending) {
        pending = nullptr;
        take(pending_wait);
    }
    return published ? &latest : nullptr;
}

}  // namespace dravenok
