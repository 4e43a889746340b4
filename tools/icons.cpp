// The program's icons, drawn from the program's own cube at build time: it runs in-process with
// this tool as its host, which answers its key waits with Enter, a turn of the cube and a few
// enlargements, then reads the eight screen points the projection gives the cube's vertices.
// Each icon is that cube drawn anew for its size (lines of a width the size can hold, smoothed
// by coverage) on a tile of the picture's colours with transparent corners, and once more as SVG.
//   icons OUTDIR   writes OUTDIR/NxN.png for N = 16 ... 256, OUTDIR/dravenok.svg, and
//                  OUTDIR/window_icon.cpp with the 64x64 one as RGBA bytes for the window.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "hosts/host.h"
#include "pc/screen.h"
#include "program/geometry.h"
#include "program/program.h"

namespace dravenok {
namespace {

constexpr int sizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int window_size = 64;
// Enter to the picture, the turn that shows three faces of the cube instead of the
// axonometry's hexagon, and enlargements that make its screen points fine enough to scale.
constexpr std::string_view keys = "\rzzvvvvvvvv";

struct Point {
    double x, y;
};
struct Edge {
    Point a, b;
};

// The cube's edges as the program projected them.
struct Cube {
    std::vector<Edge> edges;
} cube;

std::string_view to_give = keys;

// The cube's points, once its keys are given.
void show(const Screen& s, Rect) {
    if (s.mode == Mode::text || !cube.edges.empty()) return;
    Point points[8];
    for (int i = 0; i < 8; ++i) {
        int16_t x, y;
        p3to2d(matvrch[i][0], matvrch[i][1], matvrch[i][2], &x, &y);
        points[i] = {static_cast<double>(x), static_cast<double>(y)};
    }
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j)
            if (matsous[i][j]) cube.edges.push_back({points[i], points[j]});
    to_give = "\033";
}

bool keys_waiting() { return !to_give.empty(); }

int wait_key() {
    if (to_give.empty()) return key_quit;
    const int key = static_cast<unsigned char>(to_give[0]);
    to_give.remove_prefix(1);
    return key;
}

bool available() { return true; }
bool open(const HostOptions&) { return true; }
void nothing() {}

const Host host_icons = {available, open, nothing, keys_waiting, show, wait_key, nothing};

// The icon's drawing in units of a 256-unit square: the tile (a rounded square with a margin
// of transparency), its frame, the cube's edges fitted into the tile's middle.
struct Layout {
    double margin = 8, radius = 36, frame = 8;
    std::vector<Edge> edges;
};

Layout layout() {
    Layout l;
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const Edge& e : cube.edges)
        for (const Point& p : {e.a, e.b}) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
    const double room = 256 - 2 * (l.margin + l.frame + 22);
    const double scale = room / std::max(x1 - x0, y1 - y0);
    auto place = [&](Point p) {
        return Point{128 + (p.x - (x0 + x1) / 2) * scale, 128 + (p.y - (y0 + y1) / 2) * scale};
    };
    for (const Edge& e : cube.edges) l.edges.push_back({place(e.a), place(e.b)});
    return l;
}

double distance_to(const Edge& e, Point p) {
    const double dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((p.x - e.a.x) * dx + (p.y - e.a.y) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(p.x - (e.a.x + t * dx), p.y - (e.a.y + t * dy));
}

// How far `p` lies inside the tile's rounded square with this margin (negative: outside).
double inside_tile(const Layout& l, double margin, Point p) {
    const double half = 128 - margin, inner = half - l.radius;
    const double qx = std::abs(p.x - 128) - inner, qy = std::abs(p.y - 128) - inner;
    return l.radius - std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) - std::min(std::max(qx, qy), 0.0);
}

struct Icon {
    int size;
    std::vector<uint8_t> rgba;
};

// The colours of the picture: its light grey background, its red frame, the cube's blue.
constexpr uint32_t grey = 0xAAAAAA, red = 0xAA0000, blue = 0x0000AA;

// Each pixel from 8x8 samples: the tile's colours where they cover it, transparent elsewhere.
// The cube's lines are at least one pixel wide at any size, so small icons stay crisp.
Icon draw(const Layout& l, int size) {
    const double unit = 256.0 / size;  // layout units a pixel
    const double line = std::max(unit * 1.1, 9.0);
    // The margin and the frame in whole pixels, so that the tile's edges stay sharp when small.
    auto whole_pixels = [&](double units) { return unit * std::max(1.0, std::round(units / unit)); };
    const double margin = whole_pixels(l.margin), frame = whole_pixels(l.frame);
    Icon icon{size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
    constexpr int n = 8;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    const Point p{(x + (sx + 0.5) / n) * unit, (y + (sy + 0.5) / n) * unit};
                    const double depth = inside_tile(l, margin, p);
                    if (depth < 0) continue;
                    uint32_t c = depth < frame ? red : grey;
                    for (const Edge& e : l.edges)
                        if (distance_to(e, p) <= line / 2) c = blue;
                    r += c >> 16, g += (c >> 8) & 255, b += c & 255, a += 1;
                }
            uint8_t* px = &icon.rgba[(static_cast<size_t>(y) * size + x) * 4];
            if (a == 0) continue;
            px[0] = static_cast<uint8_t>(std::lround(r / a));
            px[1] = static_cast<uint8_t>(std::lround(g / a));
            px[2] = static_cast<uint8_t>(std::lround(b / a));
            px[3] = static_cast<uint8_t>(std::lround(255 * a / (n * n)));
        }
    return icon;
}

std::string svg(const Layout& l) {
    char buf[256];
    auto colour = [](uint32_t c) {
        char s[8];
        std::snprintf(s, sizeof s, "#%06X", c);
        return std::string(s);
    };
    std::string out =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
    const double side = 256 - 2 * l.margin;
    std::snprintf(buf, sizeof buf, "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"%s\"/>\n",
                  l.margin, l.margin, side, side, l.radius, colour(red).c_str());
    out += buf;
    std::snprintf(buf, sizeof buf, "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"%s\"/>\n",
                  l.margin + l.frame, l.margin + l.frame, side - 2 * l.frame, side - 2 * l.frame, l.radius - l.frame,
                  colour(grey).c_str());
    out += buf;
    out += "<g stroke=\"" + colour(blue) + "\" stroke-width=\"9\" stroke-linecap=\"round\">\n";
    for (const Edge& e : l.edges) {
        std::snprintf(buf, sizeof buf, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", e.a.x, e.a.y, e.b.x,
                      e.b.y);
        out += buf;
    }
    return out + "</g>\n</svg>\n";
}

bool write_png(const std::string& path, const Icon& icon) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(icon.size);
    image.height = static_cast<png_uint_32>(icon.size);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path.c_str(), 0, icon.rgba.data(), 0, nullptr)) return true;
    std::fprintf(stderr, "icons: cannot write %s: %s\n", path.c_str(), image.message);
    return false;
}

bool write_text(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

std::string window_source(const Icon& icon) {
    const std::string n = std::to_string(icon.size);
    std::string out = "// Generated by tools/icons.cpp: the window's icon, ";
    out += n;
    out += "x";
    out += n;
    out += " RGBA.\nnamespace dravenok {\nextern const int window_icon_size = ";
    out += n;
    out += ";\nextern const unsigned char window_icon[] = {";
    for (size_t i = 0; i < icon.rgba.size(); ++i) {
        if (i % 16 == 0) out += '\n';
        out += std::to_string(icon.rgba[i]);
        out += ',';
    }
    out += "\n};\n}  // namespace dravenok\n";
    return out;
}

}  // namespace
}  // namespace dravenok

int main(int argc, char* argv[]) {
    using namespace dravenok;
    if (argc != 2) {
        std::fprintf(stderr, "usage: icons OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int status = run_program(Settings{}, host_icons, dravenok::main);
    if (status != 0 || cube.edges.size() != 12) {
        std::fprintf(stderr, "icons: the program ended with %d before the cube was drawn\n", status);
        return 1;
    }
    const Layout l = layout();
    bool ok = write_text(dir + "/dravenok.svg", svg(l));
    for (const int size : sizes) {
        const Icon icon = draw(l, size);
        const std::string n = std::to_string(size);
        ok = write_png(dir + "/" + n + "x" + n + ".png", icon) && ok;
        if (size == window_size) ok = write_text(dir + "/window_icon.cpp", window_source(icon)) && ok;
    }
    return ok ? 0 : 1;
}
