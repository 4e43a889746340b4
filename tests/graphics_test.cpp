// The graphics library's drawing rules, each proven from its words: the small reference
// rasteriser below computes the pixels a rule promises without any of the library's code, and
// every case compares the whole video memory with it. Also the driver check and the modes.
#include "pc/graphics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pc/fonts.h"
#include "pc/screen.h"
#include "support.h"

namespace dravenok {
namespace {

void open_graphics(Adapter adapter = Adapter::vga, const char* path = DRAVENOK_BUILD_DIR) {
    test::use_machine(adapter);
    int16_t driver = DETECT, mode = 2;
    ASSERT_EQ(registerbgidriver(EGAVGA_driver), 0);
    initgraph(&driver, &mode, path);
    ASSERT_EQ(driver, adapter == Adapter::vga ? VGA : EGA);
    ASSERT_EQ(mode, adapter == Adapter::vga ? VGAHI : EGAHI);
}

// ---- The reference: the rules in their own words -------------------------------------------

struct Point {
    long long x, y;
};

long long floor_div(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A line covers one point per step along its major axis (x when |dx| >= |dy|, else y), from its
// first end to its second. At each step the minor coordinate is the exact line's there, rounded
// to the nearest whole pixel, and a tie goes towards the line's second end. A thick line adds
// the two neighbours across the major axis. A dotted line keeps steps 0 and 1 of every four,
// counted from the first end. Points off the screen are returned too: clipping is the caller's.
std::vector<Point> reference_line(long long x1, long long y1, long long x2, long long y2, bool dotted = false,
                                  bool thick = false) {
    const bool x_major = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    const long long a1 = x_major ? x1 : y1, a2 = x_major ? x2 : y2;  // major
    const long long m1 = x_major ? y1 : x1, m2 = x_major ? y2 : x2;  // minor
    const long long n = std::llabs(a2 - a1);
    std::vector<Point> points;
    for (long long t = 0; t <= n; ++t) {
        if (dotted && t % 4 >= 2) continue;
        const long long major = a2 >= a1 ? a1 + t : a1 - t;
        long long minor = m1;
        if (n > 0) {
            // The exact minor coordinate is num / n; `below` and below + 1 are the candidates.
            const long long num = m1 * n + (m2 - m1) * t;
            const long long below = floor_div(num, n), twice_rest = 2 * (num - below * n);
            if (twice_rest > n || (twice_rest == n && m2 > m1))
                minor = below + 1;
            else
                minor = below;
        }
        for (long long across = thick ? -1 : 0; across <= (thick ? 1 : 0); ++across)
            points.push_back(x_major ? Point{major, minor + across} : Point{minor + across, major});
    }
    return points;
}

// The stroked font file as its format is written down: "DKSF", version, first code, glyph
// count, cap-line y; per glyph left, right, point count and x, y pairs (x -128 lifts the pen).
struct RefGlyph {
    int left, right;
    std::vector<std::pair<int, int>> points;
};
struct RefFont {
    int first = 0, cap = 0;
    std::vector<RefGlyph> glyphs;
};

RefFont read_font(const std::string& path) {
    const std::string d = test::read_file(path);
    RefFont f;
    const auto sb = [&](size_t i) { return static_cast<int>(static_cast<signed char>(d.at(i))); };
    f.first = static_cast<unsigned char>(d.at(5));
    f.cap = sb(7);
    size_t p = 8;
    for (int g = 0; g < static_cast<unsigned char>(d.at(6)); ++g) {
        RefGlyph glyph{sb(p), sb(p + 1), {}};
        const int count = static_cast<unsigned char>(d.at(p + 2));
        p += 3;
        for (int i = 0; i < count; ++i, p += 2) glyph.points.emplace_back(sb(p), sb(p + 1));
        f.glyphs.push_back(glyph);
    }
    return f;
}

// Stroked text: font units are measured from each glyph's left edge (the pen advancing by
// right - left) and from the font's cap line, then scaled by size / 12 (size 4: three units a
// pixel) and rounded to the nearest pixel, halves upwards; each stroke is a thin solid line.
// The text's width is its advance, scaled the same way.
std::vector<Point> reference_stroked(const RefFont& f, int x, int y, int size, const std::string& text,
                                     int* width = nullptr) {
    const auto scaled = [&](long long units) { return floor_div(units * size + 6, 12); };
    std::vector<Point> points;
    long long pen = 0;
    for (unsigned char c : text) {
        if (c < f.first || c >= f.first + static_cast<int>(f.glyphs.size())) continue;
        const RefGlyph& g = f.glyphs[c - f.first];
        bool down = false;
        Point last{};
        for (auto [px, py] : g.points) {
            if (px == -128) {
                down = false;
                continue;
            }
            const Point at{x + scaled(pen + px - g.left), y + scaled(py - f.cap)};
            if (down) {
                const auto stroke = reference_line(last.x, last.y, at.x, at.y);
                points.insert(points.end(), stroke.begin(), stroke.end());
            }
            last = at;
            down = true;
        }
        pen += g.right - g.left;
    }
    if (width) *width = static_cast<int>(scaled(pen));
    return points;
}

// The 8x8 font: glyph row r, bit 7 - c set draws a size x size block at (c, r) times size; each
// character advances 8 x size.
std::vector<Point> reference_bitmap(int x, int y, int size, const std::string& text) {
    std::vector<Point> points;
    for (size_t i = 0; i < text.size(); ++i)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if (font8x8[static_cast<unsigned char>(text[i])][r] & (0x80 >> c))
                    for (int dy = 0; dy < size; ++dy)
                        for (int dx = 0; dx < size; ++dx)
                            points.push_back({x + (8 * static_cast<long long>(i) + c) * size + dx, y + r * size + dy});
    return points;
}

// ---- Comparing the video memory with the reference -----------------------------------------

// A background of every pixel value, so that copy and XOR give different results everywhere.
std::vector<uint8_t> patterned() {
    std::vector<uint8_t> p(screen.pixels.size());
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i % max_width + 3 * (i / max_width)) % 16);
    return p;
}

void paint(const std::vector<uint8_t>& pixels) { std::copy(pixels.begin(), pixels.end(), screen.pixels.begin()); }

// The whole memory after `points` are put on `before` in `colour`: clipped to the screen,
// every covered pixel replaced (copy) or inverted exactly once (XOR).
std::vector<uint8_t> expect(std::vector<uint8_t> before, const std::vector<Point>& points, int colour, int mode) {
    std::vector<uint8_t> covered(before.size());
    for (const Point& p : points)
        if (p.x >= 0 && p.y >= 0 && p.x < screen.width && p.y < screen.height)
            covered[static_cast<size_t>(p.y * screen.width + p.x)] = true;
    for (size_t i = 0; i < before.size(); ++i)
        if (covered[i]) before[i] = static_cast<uint8_t>(mode == XOR_PUT ? before[i] ^ colour : colour);
    return before;
}

// Whether the memory holds `want`; if not, a failure that says how many pixels differ and
// where the first is.
bool holds(const std::vector<uint8_t>& want, const std::string& what) {
    size_t count = 0, first = 0;
    for (size_t i = want.size(); i-- > 0;)
        if (screen.pixels[i] != want[i]) {
            ++count;
            first = i;
        }
    if (count)
        ADD_FAILURE() << what << ": " << count << " pixels differ, the first at (" << first % screen.width << ", "
                      << first / screen.width << "): want " << int{want[first]} << ", got "
                      << int{screen.pixels[first]};
    return count == 0;
}

const std::vector<uint8_t> blank(screen.pixels.size());

// ---- Lines ---------------------------------------------------------------------------------

struct LineCase {
    int x1, y1, x2, y2;
    const char* what;
};

const LineCase line_cases[] = {
    {320, 240, 400, 270, "octant: right, down"},
    {320, 240, 400, 210, "octant: right, up"},
    {320, 240, 240, 270, "octant: left, down"},
    {320, 240, 240, 210, "octant: left, up"},
    {320, 240, 350, 320, "octant: down, right"},
    {320, 240, 290, 320, "octant: down, left"},
    {320, 240, 350, 160, "octant: up, right"},
    {320, 240, 290, 160, "octant: up, left"},
    {100, 100, 104, 101, "a tie at the middle step, towards the second end"},
    {104, 101, 100, 100, "the same tie the other way: the other pixel"},
    {10, 10, 20, 15, "ties at every odd step"},
    {30, 15, 20, 10, "ties at every odd step, leftwards and up"},
    {100, 100, 150, 150, "diagonal down"},
    {150, 100, 100, 150, "diagonal the other way"},
    {10, 50, 600, 50, "horizontal"},
    {600, 60, 10, 60, "horizontal, leftwards"},
    {50, 10, 50, 400, "vertical"},
    {60, 400, 60, 10, "vertical, upwards"},
    {200, 200, 200, 200, "one pixel"},
    {639, 479, 639, 479, "one pixel in the last corner"},
    {-1, -1, -1, -1, "one pixel off the screen"},
    {300, 10, 301, 470, "steep"},
    {10, 300, 630, 301, "shallow"},
    {-50, 100, 50, 130, "across the left edge"},
    {600, 100, 700, 130, "across the right edge"},
    {100, -50, 130, 50, "across the top edge"},
    {100, 300, 130, 530, "across the bottom edge (and the EGA's)"},
    {-10, -10, 10, 10, "through the first corner"},
    {630, 340, 650, 360, "through the EGA's last corner"},
    {630, 470, 650, 490, "through the VGA's last corner"},
    {-100, -100, -10, -50, "wholly off the screen"},
    {0, 0, 639, 0, "along the top edge"},
    {0, 479, 639, 479, "along the VGA's bottom edge"},
    {0, 349, 639, 349, "along the EGA's bottom edge"},
    {0, 0, 0, 479, "along the left edge"},
    {639, 0, 639, 479, "along the right edge"},
    {-32768, 5, 32767, 470, "from one end of the 16-bit range to the other"},
    {320, -32768, 321, 32767, "steep across the whole 16-bit range"},
    {-32768, -32768, 32767, 32767, "the 16-bit diagonal"},
    {319, 239, 319, 1, "the start-up's z axis"},
    {319, 239, 1, 423, "the start-up's x axis"},
    {319, 239, 639, 423, "the start-up's y axis"},
    {319, 174, 1, 358, "the EGA start-up's x axis, below the screen"},
    {319, 239, 1, 32767, "an x axis at 90 degrees"},
};

struct Style {
    int style, thickness;
    bool dotted, thick;
};
const Style styles[] = {
    {SOLID_LINE, NORM_WIDTH, false, false},
    {SOLID_LINE, THICK_WIDTH, false, true},
    {DOTTED_LINE, NORM_WIDTH, true, false},
    {DOTTED_LINE, THICK_WIDTH, true, true},
};

// Every line in every style and write mode on both screens, over a background of every pixel
// value: exactly the reference's pixels, clipped, nothing else in the memory touched (the
// EGA's rows below 349 included), and in XOR mode a second drawing restores every pixel.
TEST(Lines, PixelsAsTheRuleGivesThem) {
    const std::vector<uint8_t> background = patterned();
    // The EGA first: a write below its last row lands in memory the check sees, where on the VGA
    // it would land beyond the video memory.
    for (Adapter adapter : {Adapter::ega, Adapter::vga}) {
        open_graphics(adapter);
        setcolor(9);
        for (const Style& s : styles) {
            setlinestyle(s.style, 0, s.thickness);
            for (int mode : {COPY_PUT, XOR_PUT}) {
                setwritemode(mode);
                for (const LineCase& c : line_cases) {
                    const std::string where = std::string(c.what) + (adapter == Adapter::vga ? ", VGA" : ", EGA") +
                                              ", style " + std::to_string(s.style) + " width " +
                                              std::to_string(s.thickness) + (mode == XOR_PUT ? ", XOR" : ", copy");
                    paint(background);
                    line(c.x1, c.y1, c.x2, c.y2);
                    const auto points = reference_line(c.x1, c.y1, c.x2, c.y2, s.dotted, s.thick);
                    if (holds(expect(background, points, 9, mode), where) && mode == XOR_PUT) {
                        line(c.x1, c.y1, c.x2, c.y2);
                        holds(background, where + ", drawn twice");
                    }
                }
            }
        }
    }
}

// The pattern argument is never used; styles other than dotted draw solid, widths other than
// THICK_WIDTH draw thin.
TEST(Lines, StylesAndWidthsOutsideTheTwoKnownOnes) {
    struct Case {
        int style;
        unsigned pattern;
        int thickness;
        bool dotted, thick;
    } cases[] = {
        {DOTTED_LINE, 0xFFFF, NORM_WIDTH, true, false},
        {SOLID_LINE, 1, NORM_WIDTH, false, false},  // the start-up's own (0, 1, 1)
        {SOLID_LINE, 0x5555, THICK_WIDTH, false, true},
        {2, 0, NORM_WIDTH, false, false},
        {3, 0, THICK_WIDTH, false, true},
        {4, 0xF0F0, NORM_WIDTH, false, false},
        {DOTTED_LINE, 1, 2, true, false},
        {SOLID_LINE, 0, 0, false, false},
    };
    open_graphics();
    setcolor(2);
    for (const Case& c : cases) {
        cleardevice();
        setlinestyle(c.style, c.pattern, c.thickness);
        line(20, 30, 300, 130);
        const auto points = reference_line(20, 30, 300, 130, c.dotted, c.thick);
        holds(expect(blank, points, 2, COPY_PUT), "style " + std::to_string(c.style) + " pattern " +
                                                      std::to_string(c.pattern) + " width " +
                                                      std::to_string(c.thickness));
    }
}

// lineto draws from the position and moves it there; line and moveto draw from where told and
// leave it; cleardevice puts it back at (0, 0). Each segment restarts the dotted pattern.
TEST(Lines, ThePositionThatLinetoDrawsFrom) {
    open_graphics();
    setcolor(4);
    setlinestyle(DOTTED_LINE, 0, THICK_WIDTH);
    moveto(50, 60);
    cleardevice();
    lineto(30, 5);  // from (0, 0)
    lineto(30, 100);
    line(400, 400, 500, 420);  // does not move the position
    lineto(2, 90);
    moveto(600, 50);
    lineto(610, 400);
    std::vector<Point> points;
    for (const auto& [x1, y1, x2, y2] :
         {std::array{0, 0, 30, 5}, std::array{30, 5, 30, 100}, std::array{400, 400, 500, 420},
          std::array{30, 100, 2, 90}, std::array{600, 50, 610, 400}}) {
        const auto segment = reference_line(x1, y1, x2, y2, true, true);
        points.insert(points.end(), segment.begin(), segment.end());
    }
    holds(expect(blank, points, 4, COPY_PUT), "the frame of segments");
}

// ---- Text ------------------------------------------------------------------------------------

const std::string sample = "Hxyz 'p' = napoveda|gj(";

// The stroked font at every size from its file's data; sizes are held to 1-10. outtext moves
// the position right by the text's width, so a second text follows at x plus that width.
TEST(Text, StrokedFontAtEverySize) {
    const RefFont font = read_font(DRAVENOK_BUILD_DIR "/small.fnt");
    open_graphics();
    setcolor(1);
    struct Case {
        int size, shown;  // asked for, drawn at
        int x, y;
    } cases[] = {{1, 1, 20, 100}, {2, 2, 20, 100},  {3, 3, 20, 100}, {4, 4, 20, 100}, {5, 5, 20, 100},
                 {6, 6, 20, 100}, {7, 7, 20, 100},  {8, 8, 20, 100}, {9, 9, 5, 100},  {10, 10, 5, 100},
                 {0, 1, 20, 100}, {11, 10, 5, 100}, {4, 4, -7, -3},  {4, 4, 560, 475}};  // the last two clipped
    for (const Case& c : cases) {
        cleardevice();
        settextstyle(SMALL_FONT, HORIZ_DIR, c.size);
        moveto(c.x, c.y);
        outtext(sample.c_str());
        outtext("H");
        int width = 0;
        auto points = reference_stroked(font, c.x, c.y, c.shown, sample, &width);
        const auto next = reference_stroked(font, c.x + width, c.y, c.shown, "H");
        points.insert(points.end(), next.begin(), next.end());
        holds(expect(blank, points, 1, COPY_PUT),
              "size " + std::to_string(c.size) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
    }
}

// The same rule in plain numbers, for the capital H (font units 4-18 across from its left edge,
// the cap line to 21 below it): its top row is the text's y, and it spans as many pixels as
// the units times size / 12.
TEST(Text, CapitalsHangFromTheCapLine) {
    open_graphics();
    setcolor(1);
    struct Case {
        int size, left, right, bottom;  // H's columns and lowest row, from the text's top left
    } cases[] = {{1, 0, 2, 2}, {2, 1, 3, 4}, {4, 1, 6, 7}, {6, 2, 9, 11}, {10, 3, 15, 18}};
    for (const Case& c : cases) {
        cleardevice();
        settextstyle(SMALL_FONT, HORIZ_DIR, c.size);
        outtextxy(100, 200, "H");
        int x0 = 640, x1 = -1, y0 = 480, y1 = -1;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (screen.pixels[static_cast<size_t>(y * 640 + x)]) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        EXPECT_EQ(y0, 200) << "size " << c.size;
        EXPECT_EQ(y1, 200 + c.bottom) << "size " << c.size;
        EXPECT_EQ(x0, 100 + c.left) << "size " << c.size;
        EXPECT_EQ(x1, 100 + c.right) << "size " << c.size;
    }
}

// The built-in 8x8 font: at its size for DEFAULT_FONT, at size 1 for fonts the library does
// not have and for the small font when its file is missing or damaged.
TEST(Text, BitmapFontAndTheFallbacks) {
    const std::string font = test::read_file(DRAVENOK_BUILD_DIR "/small.fnt");
    ASSERT_GT(font.size(), 100u);
    std::string other_version = font;
    other_version[4] = 2;
    struct Case {
        const char* what;
        int font, size, shown;
        const std::string* file;  // small.fnt's content; null: none there; &directory: a directory
    };
    const std::string truncated = font.substr(0, font.size() / 2), header = font.substr(0, 8), garbage(300, 'Z'), empty,
                      directory;
    const Case cases[] = {
        {"default font", DEFAULT_FONT, 1, 1, &font},
        {"default font, size 2", DEFAULT_FONT, 2, 2, &font},
        {"default font, size 3", DEFAULT_FONT, 3, 3, &font},
        {"default font, size 0", DEFAULT_FONT, 0, 1, &font},
        {"a font not in the library", 1, 4, 1, &font},
        {"another font not in the library", 4, 2, 1, &font},
        {"no font file", SMALL_FONT, 4, 1, nullptr},
        {"an empty font file", SMALL_FONT, 4, 1, &empty},
        {"a font file cut in half", SMALL_FONT, 4, 1, &truncated},
        {"a font file of its header only", SMALL_FONT, 2, 1, &header},
        {"a font file of another version", SMALL_FONT, 4, 1, &other_version},
        {"a file that is no font", SMALL_FONT, 4, 1, &garbage},
        {"a directory in the font file's place", SMALL_FONT, 4, 1, &directory},
    };
    for (const Case& c : cases) {
        const std::string dir = test::temp_dir();
        if (c.file == &directory)
            mkdir((dir + "/" + small_font_file).c_str(), 0700);
        else if (c.file)
            std::ofstream(dir + "/" + small_font_file, std::ios::binary) << *c.file;
        open_graphics(Adapter::vga, dir.c_str());
        setcolor(14);
        cleardevice();
        settextstyle(c.font, HORIZ_DIR, c.size);
        moveto(630, 2);  // clipped on the right
        outtext("Ag");
        outtextxy(-3, 470, "x|");  // clipped on the left and at the bottom
        moveto(40, 100);
        outtext("Kl");
        outtext("j");
        std::vector<Point> points = reference_bitmap(630, 2, c.shown, "Ag");
        for (const auto& p : {reference_bitmap(-3, 470, c.shown, "x|"), reference_bitmap(40, 100, c.shown, "Kl"),
                              reference_bitmap(40 + 16 * c.shown, 100, c.shown, "j")})
            points.insert(points.end(), p.begin(), p.end());
        holds(expect(blank, points, 14, COPY_PUT), c.what);
    }
}

// A build without files (the web page) links the small font's file: SMALL_FONT draws it with
// no file anywhere, and a linked copy that is no whole font gives the 8x8 font at size 1.
TEST(Text, TheLinkedSmallFontNeedsNoFile) {
    const std::string file = test::read_file(DRAVENOK_BUILD_DIR "/small.fnt");
    const std::string damaged = file.substr(0, file.size() - 1);
    const RefFont font = read_font(DRAVENOK_BUILD_DIR "/small.fnt");
    const std::string nowhere = test::temp_dir();
    set_font_dirs({nowhere});
    for (const std::string* linked : {&file, &damaged}) {
        link_small_font(reinterpret_cast<const unsigned char*>(linked->data()), linked->size());
        open_graphics(Adapter::vga, nowhere.c_str());
        setcolor(3);
        cleardevice();
        settextstyle(SMALL_FONT, HORIZ_DIR, 4);
        outtextxy(20, 100, sample.c_str());
        const auto points =
            linked == &file ? reference_stroked(font, 20, 100, 4, sample) : reference_bitmap(20, 100, 1, sample);
        holds(expect(blank, points, 3, COPY_PUT), linked == &file ? "the linked font" : "a damaged linked font");
    }
    link_small_font(nullptr, 0);
    set_font_dirs({});
}

// Text is copied, never XORed, and drawn horizontally with thin solid strokes whatever the
// write mode, the direction and the line style; the library has no justification, so text
// always hangs from its top left.
TEST(Text, CopiedAndHorizontalWhateverTheOtherSettings) {
    const RefFont font = read_font(DRAVENOK_BUILD_DIR "/small.fnt");
    const std::vector<uint8_t> background = patterned();
    open_graphics();
    setcolor(5);
    setwritemode(XOR_PUT);
    setlinestyle(DOTTED_LINE, 0, THICK_WIDTH);
    for (int f : {SMALL_FONT, DEFAULT_FONT}) {
        paint(background);
        settextstyle(f, 1, 4);  // vertical
        outtextxy(200, 150, "Klavesa");
        const auto points = f == SMALL_FONT ? reference_stroked(font, 200, 150, 4, "Klavesa")
                                            : reference_bitmap(200, 150, 4, "Klavesa");
        holds(expect(background, points, 5, COPY_PUT), "font " + std::to_string(f));
    }
}

// ---- The driver and the modes --------------------------------------------------------------

TEST(Graphics, DriverImageIsChecked) {
    EXPECT_EQ(registerbgidriver(EGAVGA_driver), 0);
    unsigned char copy[64];
    std::memcpy(copy, EGAVGA_driver, 34);
    struct Damage {
        int offset;
        unsigned char value;
        int result;
    } damages[] = {{0, 'X', grInvalidDriver},
                   {4, 2, grInvalidVersion},
                   {6, 200, grInvalidDriver},
                   {12, '?', grInvalidDriver},
                   {32, 0, grInvalidDriver}};
    for (const Damage& d : damages) {
        unsigned char damaged[64];
        std::memcpy(damaged, copy, sizeof damaged);
        damaged[d.offset] = d.value;
        EXPECT_EQ(registerbgidriver(damaged), d.result) << "offset " << d.offset;
    }
    EXPECT_STREQ(grapherrormsg(grInvalidDriver), "Invalid device driver file");
    EXPECT_STREQ(grapherrormsg(grInvalidVersion), "Invalid file version number");
    EXPECT_STREQ(grapherrormsg(grNotDetected), "Graphics hardware not detected");
}

TEST(Graphics, ModesAndTheirSettings) {
    open_graphics(Adapter::ega);
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_EQ(getmaxy(), 349);
    EXPECT_EQ(screen.mode, Mode::graphics);
    setbkcolor(7);
    EXPECT_EQ(screen.palette[0], 7);
    setwritemode(XOR_PUT);
    closegraph();
    EXPECT_EQ(screen.mode, Mode::text);
    open_graphics();
    EXPECT_EQ(getmaxy(), 479);
    EXPECT_EQ(screen.palette[0], 0);  // a new start resets the palette...
    line(5, 5, 5, 5);
    line(5, 5, 5, 5);
    EXPECT_EQ(screen.pixels[5 * 640 + 5], 15);  // ...the write mode to copy, the colour to 15
}

TEST(Graphics, TextsAreKeptInTheVideoMemoryUntilThePictureIsCleared) {
    open_graphics();
    cleardevice();
    setcolor(3);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
    moveto(10, 20);
    outtext("ab");
    setcolor(5);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    outtextxy(300, 200, "Klavesa");
    ASSERT_EQ(screen.text_count, 2);
    const TextRun& bitmap = screen.texts[0];
    const TextRun& stroked = screen.texts[1];
    EXPECT_STREQ(bitmap.text, "ab");
    EXPECT_EQ(bitmap.value, 3);
    EXPECT_EQ(bitmap.box.x0, 10);
    EXPECT_EQ(bitmap.box.y0, 20);
    EXPECT_EQ(bitmap.box.x1, 10 + 2 * 16);  // two glyphs of 8 pixels at size 2
    EXPECT_EQ(bitmap.box.y1, 20 + 16);
    EXPECT_STREQ(stroked.text, "Klavesa");
    EXPECT_EQ(stroked.value, 5);
    // Every pixel each text lit lies in its box, and the boxes are apart.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t v = screen.pixels[static_cast<size_t>(y * 640 + x)];
            if (!v) continue;
            const Rect& box = (v == 3 ? bitmap : stroked).box;
            EXPECT_TRUE(x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1) << x << "," << y;
        }
    EXPECT_GE(stroked.box.x0, 300);
    EXPECT_GE(stroked.box.y0, 200);

    // Bounded: a long text is cut, texts beyond the eighth are not kept.
    const std::string long_text(60, 'w');
    for (int i = 0; i < 10; ++i) outtextxy(0, 300, long_text.c_str());
    EXPECT_EQ(screen.text_count, max_text_runs);
    EXPECT_EQ(std::string(screen.texts[2].text), long_text.substr(0, max_run_length));

    cleardevice();
    EXPECT_EQ(screen.text_count, 0);
    outtextxy(0, 0, "z");
    closegraph();
    EXPECT_EQ(screen.text_count, 0);
}

}  // namespace
}  // namespace dravenok
