// The numbers file's line at a key wait (--numbers), in pairs with a floor that writes the same
// bytes as plainly and fast as they can be written: the key waits of a cycle of rotations,
// moves and scalings, each line made and written to /dev/null with one write, by the program's
// writer and by the floor. The floor is checked to write the same bytes at every key wait.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "key_floor.h"
#include "numbers/numbers.h"
#include "paired.h"
#include "pc/graphics.h"
#include "pc/runtime.h"
#include "program/geometry.h"
#include "program/startup.h"
#include "program/workings.h"

namespace dravenok {
namespace {

// The floor: the line written into one buffer by a pointer, every number by to_chars (the
// shortest that reads back), each exact decimal as the digits of m * 5^k with the point k
// places from the right, for the float m / 2^k (m odd); printf's where that product passes
// 128 bits, which no float of the benchmark's cube is near.
// The digits of a whole number below 2^128 at `out`, their end returned.
char* digits128(char* out, unsigned __int128 v) {
    if (v <= UINT64_MAX) return std::to_chars(out, out + 20, static_cast<uint64_t>(v)).ptr;
    char* end = digits128(out, v / 10000000000000000000ull);
    uint64_t low = static_cast<uint64_t>(v % 10000000000000000000ull);
    for (int i = 18; i >= 0; --i, low /= 10) end[i] = static_cast<char>('0' + low % 10);
    return end + 19;
}

struct Line {
    char text[8192];
    char* p = text;

    void put(const char* s) {
        const size_t n = std::strlen(s);
        std::memcpy(p, s, n);
        p += n;
    }
    template <class V>
    void number(V v) {
        if constexpr (std::is_floating_point_v<V>)
            if (!std::isfinite(v)) return put("null");
        p = std::to_chars(p, text + sizeof text, v).ptr;
    }
    void key(int k) {
        if (k > 32 && k < 127 && k != '"' && k != '\\') {
            *p++ = '"';
            *p++ = static_cast<char>(k);
            *p++ = '"';
        } else {
            p += std::snprintf(p, 16, "\"\\u%04x\"", k & 0xff);
        }
    }
    void exact(float v) {
        if (!std::isfinite(v)) return put("\"null\"");
        *p++ = '"';
        if (std::signbit(v)) *p++ = '-';
        int e;
        const float mantissa = std::frexp(std::fabs(v), &e);  // v = mantissa * 2^e, mantissa in [0.5, 1)
        unsigned __int128 m = static_cast<unsigned __int128>(std::ldexp(mantissa, 24));
        int k = 24 - e;
        while (k > 0 && m % 2 == 0) m /= 2, --k;
        if (k <= 0) {
            p = digits128(p, m << -k);
        } else if (k <= 44) {
            for (int i = 0; i < k; ++i) m *= 5;
            char digits[48];
            char* end = digits128(digits, m);
            const int count = static_cast<int>(end - digits);
            if (count <= k) {
                put("0.");
                for (int i = count; i < k; ++i) *p++ = '0';
                std::memcpy(p, digits, static_cast<size_t>(count));
                p += count;
            } else {
                std::memcpy(p, digits, static_cast<size_t>(count - k));
                p += count - k;
                *p++ = '.';
                std::memcpy(p, end - k, static_cast<size_t>(k));
                p += k;
            }
        } else {
            p += std::snprintf(p, 200, "%.*f", k, std::fabs(static_cast<double>(v)));
        }
        *p++ = '"';
    }
};

const char* transform_name(Transform t) {
    return t == Transform::rotation ? "rotation" : t == Transform::translation ? "translation" : "scaling";
}

void floor_line(Line& l, const Numbers& n) {
    l.p = l.text;
    l.put("{\"wait\":");
    l.number(n.wait);
    l.put(n.graphics ? ",\"screen\":\"picture\"" : ",\"screen\":\"text\"");
    l.put(",\"alfa\":");
    l.number(n.angles[0]);
    l.put(",\"beta\":");
    l.number(n.angles[1]);
    l.put(",\"otoceni\":");
    l.number(n.steps[0]);
    l.put(",\"posunuti\":");
    l.number(n.steps[1]);
    l.put(",\"zvetseni\":");
    l.number(n.steps[2]);
    l.put(",\"Jx\":");
    l.number(n.units[0]);
    l.put(",\"Jy\":");
    l.number(n.units[1]);
    l.put(",\"Jz\":");
    l.number(n.units[2]);
    l.put(",\"vertices\":[");
    for (int i = 0; i < 8; ++i) {
        l.put(i ? ",[" : "[");
        for (int k = 0; k < 3; ++k) {
            if (k) *l.p++ = ',';
            l.number(n.vertices[i][k]);
        }
        *l.p++ = ']';
    }
    l.put("],\"vertices_exact\":[");
    for (int i = 0; i < 8; ++i) {
        l.put(i ? ",[" : "[");
        for (int k = 0; k < 3; ++k) {
            if (k) *l.p++ = ',';
            l.exact(n.vertices[i][k]);
        }
        *l.p++ = ']';
    }
    l.put("],\"projection\":");
    if (!n.projection.done) {
        l.put("null");
    } else {
        l.put("{\"centre\":[");
        l.number(n.projection.centre_x);
        *l.p++ = ',';
        l.number(n.projection.centre_y);
        l.put("],\"cos_alfa\":");
        l.number(n.projection.cos_alfa);
        l.put(",\"sin_alfa\":");
        l.number(n.projection.sin_alfa);
        l.put(",\"cos_beta\":");
        l.number(n.projection.cos_beta);
        l.put(",\"sin_beta\":");
        l.number(n.projection.sin_beta);
        const ProjectionWorkings& p = n.projection;
        for (const auto& [name, factors] : {std::pair{",\"column\":[", p.column}, std::pair{"],\"row\":[", p.row}}) {
            l.put(name);
            for (int k = 0; k < 3; ++k) {
                if (k) *l.p++ = ',';
                l.number(factors[k]);
            }
        }
        l.put("],\"points\":");
        if (!n.projection.drawn) {
            l.put("null");
        } else {
            *l.p++ = '[';
            for (int i = 0; i < 8; ++i) {
                l.put(i ? ",[" : "[");
                l.number(n.projection.points[i][0]);
                *l.p++ = ',';
                l.number(n.projection.points[i][1]);
                *l.p++ = ']';
            }
            *l.p++ = ']';
        }
        *l.p++ = '}';
    }
    l.put(",\"step\":");
    const TransformWorkings& s = n.step;
    if (s.transform == Transform::none) {
        l.put("null");
    } else {
        l.put("{\"count\":");
        l.number(s.count);
        l.put(",\"key\":");
        l.key(s.key);
        l.put(",\"transform\":\"");
        l.put(transform_name(s.transform));
        *l.p++ = '"';
        // The matrix: the identity with the step's entries.
        double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        if (s.transform == Transform::rotation) {
            l.put(",\"osa\":");
            l.key(static_cast<unsigned char>(s.axis_letter));
            l.put(",\"uhel\":");
            l.number(s.degrees);
            l.put(",\"uh\":");
            l.number(s.radians);
            l.put(",\"sin\":");
            l.number(s.sine);
            l.put(",\"cos\":");
            l.number(s.cosine);
            // The rows and columns it turns.
            const int a = s.axis_letter == 'x' ? 1 : 0, b = s.axis_letter == 'z' ? 1 : 2;
            if (s.axis_letter == 'x' || s.axis_letter == 'y' || s.axis_letter == 'z') {
                m[a][a] = m[b][b] = s.cosine;
                m[a][b] = s.axis_letter == 'y' ? s.sine : -s.sine;
                m[b][a] = s.axis_letter == 'y' ? -s.sine : s.sine;
            }
        } else if (s.transform == Transform::translation) {
            l.put(",\"osa\":");
            l.number(s.axis);
            l.put(",\"dist\":");
            l.number(s.distance);
            if (s.axis >= 0 && s.axis <= 2) m[s.axis][3] = s.distance;
        } else {
            l.put(",\"zvec\":");
            l.number(s.factor);
            m[0][0] = m[1][1] = m[2][2] = s.factor;
        }
        l.put(",\"matrix\":[");
        for (int i = 0; i < 4; ++i) {
            l.put(i ? ",[" : "[");
            for (int j = 0; j < 4; ++j) {
                if (j) *l.p++ = ',';
                l.number(m[i][j]);
            }
            *l.p++ = ']';
        }
        l.put(s.applied ? "],\"applied\":true}" : "],\"applied\":false}");
    }
    l.put(",\"edges\":[");
    for (int i = 0; i < n.edge_count; ++i) {
        const Numbers::Edge& e = n.edges[i];
        l.put(i ? ",{\"from\":" : "{\"from\":");
        l.number(e.from);
        l.put(",\"to\":");
        l.number(e.to);
        l.put(",\"length\":");
        l.number(e.length);
        l.put(",\"drift\":");
        l.number(e.drift);
        *l.p++ = '}';
    }
    l.put("]}\n");
}

// The numbers of the key waits of a cycle that brings the cube back: on the picture as it
// starts, rotations about each axis, moves along each and scalings, each undone later.
std::vector<Numbers> key_waits() {
    start_picture();
    close_numbers();
    std::vector<Numbers> waits;
    const auto wait = [&] { waits.push_back(read_numbers(waits.size() + 1)); };
    wait();
    for (int turn = 0; turn < 2; ++turn) {
        for (const char osa : {'x', 'y', 'z'}) {
            note_command_key(osa);
            otoc3d(osa, turn ? -10 : 10);
            wait();
        }
        for (int16_t axis = 0; axis < 3; ++axis) {
            note_command_key("wsh"[axis]);
            posun3d(axis, turn ? -10.0f : 10.0f);
            wait();
        }
        note_command_key('q');
        zvec3d(turn ? 1 / 1.1f : 1.1f);
        wait();
    }
    std::memcpy(matvrch, initial_model.data(), sizeof matvrch);  // the turns undone exactly, for the benchmarks after
    return waits;
}

void BM_numbers_line(benchmark::State& state) {
    const std::vector<Numbers> waits = key_waits();
    const int floor_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    Line line;
    for (const Numbers& n : waits) {
        floor_line(line, n);
        if (numbers_json(n) != std::string(line.text, line.p)) {
            state.SkipWithError(
                ("the floor writes other bytes than the program at key wait " + std::to_string(n.wait)).c_str());
            return;
        }
    }
    open_numbers("/dev/null");
    size_t a = 0, b = 0;
    const auto program = [&] { publish_numbers(waits[a++ % waits.size()]); };
    const auto floor = [&] {
        floor_line(line, waits[b++ % waits.size()]);
        if (write(floor_fd, line.text, static_cast<size_t>(line.p - line.text)) < 0)
            state.SkipWithError("cannot write to /dev/null");
    };
    bench::paired(state, program, floor, 201, 200);
    close_numbers();
    close(floor_fd);
}
BENCHMARK(BM_numbers_line)->Iterations(1);

}  // namespace
}  // namespace dravenok
