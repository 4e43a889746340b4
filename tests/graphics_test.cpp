// The graphics library: XOR drawing, clipping, line styles, the driver check, modes, text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pc/graphics.h"
#include "pc/screen.h"
#include "support.h"

namespace dravenok {
namespace {

using test::framebuffer;

void open_graphics(Adapter adapter = Adapter::vga) {
    test::use_machine(adapter);
    int16_t driver = DETECT, mode = 2;
    ASSERT_EQ(registerbgidriver(EGAVGA_driver), 0);
    initgraph(&driver, &mode, "");
    ASSERT_EQ(driver, adapter == Adapter::vga ? VGA : EGA);
    ASSERT_EQ(mode, adapter == Adapter::vga ? VGAHI : EGAHI);
}

size_t lit(const std::vector<uint8_t>& pixels) {
    return static_cast<size_t>(std::count_if(pixels.begin(), pixels.end(), [](uint8_t p) { return p != 0; }));
}

struct LineCase {
    int x1, y1, x2, y2, style, thickness;
};

// Lines of every style and width, on the screen, across its edges and far beyond them.
const LineCase line_cases[] = {
    {10, 10, 300, 200, SOLID_LINE, NORM_WIDTH},  {10, 10, 300, 200, SOLID_LINE, THICK_WIDTH},
    {10, 10, 300, 200, DOTTED_LINE, NORM_WIDTH}, {300, 10, 310, 400, DOTTED_LINE, THICK_WIDTH},
    {319, 239, 1, 423, DOTTED_LINE, NORM_WIDTH}, {0, 0, 639, 0, SOLID_LINE, THICK_WIDTH},
    {-500, -300, 900, 700, SOLID_LINE, THICK_WIDTH}, {-32768, 5, 32767, 470, SOLID_LINE, THICK_WIDTH},
    {320, -32768, 321, 32767, DOTTED_LINE, THICK_WIDTH}, {-32768, -32768, 32767, 32767, SOLID_LINE, NORM_WIDTH},
    {100, 100, 100, 100, SOLID_LINE, THICK_WIDTH},
};

TEST(Graphics, XorLineTwiceRestoresEveryPixel) {
    open_graphics();
    cleardevice();
    setcolor(4);
    outtextxy(300, 200, "pod carou");  // something under the lines
    line(0, 240, 639, 240);
    const std::vector<uint8_t> before = framebuffer();
    setcolor(1);
    setwritemode(XOR_PUT);
    for (const LineCase& c : line_cases) {
        setlinestyle(c.style, 0, c.thickness);
        line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_NE(framebuffer(), before) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(framebuffer(), before) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST(Graphics, ThickLineIsThreePixelsAcrossItsDirection) {
    open_graphics();
    cleardevice();
    setcolor(1);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    line(100, 100, 200, 150);  // mostly horizontal: three rows
    EXPECT_EQ(lit(framebuffer()), 101u * 3);
    cleardevice();
    line(100, 100, 150, 300);  // mostly vertical: three columns
    EXPECT_EQ(lit(framebuffer()), 201u * 3);
    cleardevice();
    setlinestyle(DOTTED_LINE, 1, NORM_WIDTH);
    line(0, 10, 99, 10);  // two on, two off
    EXPECT_EQ(lit(framebuffer()), 50u);
    EXPECT_EQ(screen.pixels[10 * 640 + 0], 1);
    EXPECT_EQ(screen.pixels[10 * 640 + 2], 0);
}

// A line moved partly off the screen keeps, on the screen, exactly the pixels it had there.
TEST(Graphics, ClippingKeepsThePixelsOfTheWholeLine) {
    open_graphics();
    setcolor(1);
    for (int thickness : {NORM_WIDTH, THICK_WIDTH}) {
        for (int style : {SOLID_LINE, DOTTED_LINE}) {
            setlinestyle(style, 0, thickness);
            cleardevice();
            line(100, 50, 600, 400);
            const std::vector<uint8_t> whole = framebuffer();
            for (int shift : {150, 350, 590}) {
                cleardevice();
                line(100 - shift, 50 - shift / 2, 600 - shift, 400 - shift / 2);
                const std::vector<uint8_t> moved = framebuffer();
                for (int y = 0; y < 480; ++y)
                    for (int x = 0; x < 640; ++x) {
                        const int sx = x + shift, sy = y + shift / 2;
                        const uint8_t want = sx < 640 && sy < 480 ? whole[static_cast<size_t>(sy * 640 + sx)] : 0;
                        ASSERT_EQ(moved[static_cast<size_t>(y * 640 + x)], want) << "shift " << shift << " at " << x << "," << y;
                    }
            }
        }
    }
}

TEST(Graphics, DriverImageIsChecked) {
    EXPECT_EQ(registerbgidriver(EGAVGA_driver), 0);
    unsigned char copy[64];
    std::memcpy(copy, EGAVGA_driver, 34);
    struct Damage {
        int offset;
        unsigned char value;
        int result;
    } damages[] = {{0, 'X', grInvalidDriver}, {4, 2, grInvalidVersion}, {6, 200, grInvalidDriver},
                   {12, '?', grInvalidDriver}, {32, 0, grInvalidDriver}};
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

TEST(Graphics, TextMovesThePositionByItsWidth) {
    open_graphics();
    cleardevice();
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);  // the tests run in the build directory
    moveto(10, 10);
    outtext("x");
    const std::vector<uint8_t> one = framebuffer();
    outtext("x");
    const std::vector<uint8_t> two = framebuffer();
    EXPECT_GT(lit(one), 0u);
    EXPECT_EQ(lit(two), 2 * lit(one));
    outtextxy(100, 100, "");  // nothing at all
    EXPECT_EQ(framebuffer(), two);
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

TEST(Graphics, MissingOrDamagedFontFileFallsBackToTheBitmapFont) {
    const std::string dir = test::temp_dir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    open_graphics();
    for (const char* content : {"", "DKSF", "DKSF\x01\x20\x5f\xf4\x01", "garbage that is no font at all"}) {
        FILE* f = std::fopen(small_font_file, "wb");
        std::fwrite(content, 1, std::strlen(content), f);
        std::fclose(f);
        cleardevice();
        settextstyle(SMALL_FONT, HORIZ_DIR, 4);
        moveto(0, 0);
        outtext("AB");
        outtext("C");
        // The 8x8 font: "AB" is 16 pixels wide, so "C" starts at column 16, within 8 rows.
        int rightmost = 0, lowest = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (screen.pixels[static_cast<size_t>(y * 640 + x)]) {
                    rightmost = std::max(rightmost, x);
                    lowest = std::max(lowest, y);
                }
        EXPECT_LT(rightmost, 24) << '"' << content << '"';
        EXPECT_GE(rightmost, 16) << '"' << content << '"';
        EXPECT_LT(lowest, 8) << '"' << content << '"';
    }
    std::remove(small_font_file);
    ASSERT_EQ(chdir(DRAVENOK_BUILD_DIR), 0);
}

TEST(Graphics, DrawingBeforeTheModeStartsEndsTheProgram) {
    const test::Process p = test::run_binary({"DRAVENOK_HOST=headless", "DRAVENOK_ADAPTER=none"}, "\r");
    EXPECT_EQ(p.status, 255);
    EXPECT_EQ(p.out, "\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n");
}

}  // namespace
}  // namespace dravenok
