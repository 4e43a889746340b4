// Build tool for the README's pictures: a terminal's cells, as `tmux capture-pane -p -e`
// gives them (UTF-8 with SGR colour sequences), drawn into a PNG at 8x16 pixels a cell.
// Characters of code page 437 come from the text screen's 8x16 font; braille, quadrant and
// half-block symbols are drawn from their definition; anything else is a blank. Colours are
// the terminal's 16 (as xterm shows them) or its 256-colour palette.
//   termshot COLS ROWS capture.txt out.png
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/fonts.h"

namespace {

constexpr int cell_w = 8, cell_h = 16;

// The terminal's 16 colours in the ANSI order (black, red, green, yellow, blue, ...).
constexpr std::array<uint32_t, 16> ansi = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

uint32_t colour_256(int n) {
    if (n < 16) return ansi[static_cast<size_t>(n)];
    if (n >= 232) {
        const uint32_t v = static_cast<uint32_t>(8 + 10 * (n - 232));
        return v << 16 | v << 8 | v;
    }
    n -= 16;
    auto level = [](int i) { return static_cast<uint32_t>(i == 0 ? 0 : 55 + 40 * i); };
    return level(n / 36) << 16 | level(n / 6 % 6) << 8 | level(n % 6);
}

struct Pen {
    uint32_t fg = 0xAAAAAA, bg = 0x000000;
    int fg_index = -1;  // an ANSI colour 0-7, brightened by bold
    bool bold = false;
};

void apply_sgr(const std::string& params, Pen& pen) {
    std::vector<int> p;
    std::stringstream in(params);
    for (std::string part; std::getline(in, part, ';');) p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (p.empty()) p.push_back(0);
    for (size_t i = 0; i < p.size(); ++i) {
        const int v = p[i];
        if (v == 0) {
            pen = Pen{};
        } else if (v == 1) {
            pen.bold = true;
        } else if (v == 22) {
            pen.bold = false;
        } else if (v >= 30 && v <= 37) {
            pen.fg_index = v - 30;
            pen.fg = ansi[static_cast<size_t>(v - 30)];
        } else if (v >= 90 && v <= 97) {
            pen.fg_index = -1;
            pen.fg = ansi[static_cast<size_t>(v - 90 + 8)];
        } else if (v >= 40 && v <= 47) {
            pen.bg = ansi[static_cast<size_t>(v - 40)];
        } else if (v >= 100 && v <= 107) {
            pen.bg = ansi[static_cast<size_t>(v - 100 + 8)];
        } else if (v == 39) {
            pen.fg_index = -1;
            pen.fg = Pen{}.fg;
        } else if (v == 49) {
            pen.bg = Pen{}.bg;
        } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            const uint32_t c = colour_256(p[i + 2]);
            if (v == 38) {
                pen.fg = c;
                pen.fg_index = -1;
            } else {
                pen.bg = c;
            }
            i += 2;
        }
    }
}

// Whether the symbol `c` covers the pixel (x, y) of its cell; false for characters it does not
// draw itself (known: false).
bool symbol_pixel(char32_t c, int x, int y, bool& known) {
    known = true;
    if (c >= 0x2800 && c <= 0x28FF) {  // braille: dots 1-3 and 7 left, 4-6 and 8 right
        const int bits = static_cast<int>(c - 0x2800);
        const int col = x * 2 / cell_w, row = y * 4 / cell_h;
        static constexpr int dot[4][2] = {{0, 3}, {1, 4}, {2, 5}, {6, 7}};
        const int dx = x % (cell_w / 2), dy = y % (cell_h / 4);
        return (bits >> dot[row][col] & 1) && dx >= 1 && dx <= 2 && dy >= 1 && dy <= 2;
    }
    const bool left = x < cell_w / 2, top = y < cell_h / 2;
    switch (c) {
        case 0x2580: return top;           // upper half
        case 0x2584: return !top;          // lower half
        case 0x2588: return true;          // full block
        case 0x258C: return left;          // left half
        case 0x2590: return !left;         // right half
        case 0x2596: return left && !top;  // quadrants
        case 0x2597: return !left && !top;
        case 0x2598: return left && top;
        case 0x2599: return !(top && !left);
        case 0x259A: return left == top;
        case 0x259B: return !(!top && !left);
        case 0x259C: return !(!top && left);
        case 0x259D: return !left && top;
        case 0x259E: return left != top;
        case 0x259F: return !(top && left);
        default: known = false; return false;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: termshot COLS ROWS capture.txt out.png\n");
        return 2;
    }
    const int cols = std::atoi(argv[1]), rows = std::atoi(argv[2]);
    std::ifstream in(argv[3], std::ios::binary);
    if (cols < 1 || rows < 1 || !in) {
        std::fprintf(stderr, "termshot: cannot read %s\n", argv[3]);
        return 1;
    }
    const int width = cols * cell_w, height = rows * cell_h;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    auto put = [&](int px, int py, uint32_t c) {
        uint8_t* p = &rgb[(static_cast<size_t>(py) * width + px) * 3];
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
    };
    Pen pen;  // carries over from row to row, as tmux writes it
    int row = 0;
    for (std::string line; row < rows && std::getline(in, line); ++row) {
        int col = 0;
        for (const char* p = line.c_str(); *p && col < cols;) {
            if (*p == '\033' && p[1] == '[') {
                const char* end = p + 2;
                while (*end && (*end < '@' || *end > '~')) ++end;
                if (*end == 'm') apply_sgr(std::string(p + 2, end), pen);
                p = *end ? end + 1 : end;
                continue;
            }
            const char32_t c = dravenok::read_utf8(p);
            const uint32_t fg = pen.bold && pen.fg_index >= 0 ? ansi[static_cast<size_t>(pen.fg_index + 8)] : pen.fg;
            const int code = c < 128 ? static_cast<int>(c) : dravenok::unicode_to_cp437(c);
            for (int y = 0; y < cell_h; ++y)
                for (int x = 0; x < cell_w; ++x) {
                    bool known;
                    bool on = symbol_pixel(c, x, y, known);
                    if (!known) on = code > 0 && (dravenok::font8x16[code][y] >> (7 - x) & 1);
                    put(col * cell_w + x, row * cell_h + y, on ? fg : pen.bg);
                }
            ++col;
        }
        for (; col < cols; ++col)  // the trimmed rest of the row: the terminal's own background
            for (int y = 0; y < cell_h; ++y)
                for (int x = 0; x < cell_w; ++x) put(col * cell_w + x, row * cell_h + y, Pen{}.bg);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, argv[4], 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "termshot: cannot write %s: %s\n", argv[4], image.message);
        return 1;
    }
    return 0;
}
