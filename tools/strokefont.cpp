// Build tool: turns a Hershey font (.jhf) of ASCII 32-126 into the graphics layer's stroked
// font file. The format, all bytes:
//   "DKSF", version 1, first code, glyph count, cap-line y (signed);
//   per glyph: left, right (signed), point count, then the points as x, y pairs (signed);
//   an x of -128 lifts the pen before the next point.
// Coordinates are Hershey units, y growing downwards.
//   strokefont font.jhf out.fnt
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: strokefont font.jhf out.fnt\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "strokefont: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text;
    for (int c; (c = std::fgetc(in)) != EOF;)
        if (c != '\n' && c != '\r') text += static_cast<char>(c);
    std::fclose(in);

    const int first = 32, count = 95, cap_line = -12;
    std::vector<unsigned char> out = {'D', 'K', 'S', 'F', 1, first, count, static_cast<unsigned char>(cap_line)};
    size_t p = 0;
    for (int g = 0; g < count; ++g) {
        if (p + 8 > text.size()) {
            std::fprintf(stderr, "strokefont: %s has fewer than %d glyphs\n", argv[1], count);
            return 1;
        }
        int pairs = std::stoi(text.substr(p + 5, 3));
        p += 8;
        if (pairs < 1 || p + 2 * pairs > text.size()) {
            std::fprintf(stderr, "strokefont: glyph %d of %s is cut short\n", g, argv[1]);
            return 1;
        }
        out.push_back(static_cast<unsigned char>(text[p] - 'R'));
        out.push_back(static_cast<unsigned char>(text[p + 1] - 'R'));
        out.push_back(static_cast<unsigned char>(pairs - 1));
        for (int i = 1; i < pairs; ++i) {
            const char* v = &text[p + 2 * i];
            if (v[0] == ' ' && v[1] == 'R') {
                out.push_back(0x80);
                out.push_back(0);
            } else {
                out.push_back(static_cast<unsigned char>(v[0] - 'R'));
                out.push_back(static_cast<unsigned char>(v[1] - 'R'));
            }
        }
        p += 2 * pairs;
    }
    FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "strokefont: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
