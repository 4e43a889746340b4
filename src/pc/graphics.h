// The graphics library: a 16-colour EGA/VGA screen in the video memory, with its driver
// linked into the program. Coordinates are pixels, (0, 0) top left, y downwards; every
// drawing is clipped to the screen, and a line drawn twice in XOR mode leaves it as it was.
// Any drawing call before initgraph has started the graphics mode ends the program (255).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/screen.h"

namespace dravenok {

// Drivers, modes and settings as the program passes them.
constexpr int DETECT = 0;
constexpr int EGA = 3;
constexpr int VGA = 9;
constexpr int EGAHI = 1;  // 640x350
constexpr int VGAHI = 2;  // 640x480
constexpr int COPY_PUT = 0;
constexpr int XOR_PUT = 1;
constexpr int SOLID_LINE = 0;
constexpr int DOTTED_LINE = 1;
constexpr int NORM_WIDTH = 1;
constexpr int THICK_WIDTH = 3;
constexpr int DEFAULT_FONT = 0;
constexpr int SMALL_FONT = 2;
constexpr int HORIZ_DIR = 0;

// Result codes.
constexpr int grOk = 0;
constexpr int grNoInitGraph = -1;
constexpr int grNotDetected = -2;
constexpr int grFileNotFound = -3;
constexpr int grInvalidDriver = -4;
constexpr int grInvalidVersion = -18;

// Puts this adapter into the machine (VGA until told); initgraph's detection finds it.
void install_adapter(Adapter a);

// The directories where font files are looked for before the path given to initgraph, in
// order; the first whose file loads is used. Empty (the default): initgraph's path only.
void set_font_dirs(std::vector<std::string> dirs);

// The small font's file (its `size` bytes), linked into a build that has no files (the web
// page): SMALL_FONT takes it and looks for no file. Kept, not copied.
void link_small_font(const unsigned char* data, size_t size);

// The EGA/VGA driver image, linked into the program.
extern const unsigned char EGAVGA_driver[];

// Checks a linked driver image and registers it: 0, or grInvalidDriver for a damaged image
// and grInvalidVersion for one of another version.
int registerbgidriver(const void* driver);
// The library's text for a result code.
const char* grapherrormsg(int code);

// With DETECT finds the installed adapter, writes its driver and mode back and enters
// its graphics mode with every setting reset: colour 15, solid normal lines, copy mode, the
// default font, position (0, 0). Without an adapter or a registered driver it writes the
// error code into *graphdriver and graphics stays off. Fonts are looked for in `path`.
void initgraph(int16_t* graphdriver, int16_t* graphmode, const char* path);
// Back to the text mode (a blank screen, as a mode change leaves it); a later initgraph starts
// afresh.
void closegraph();

// Every pixel to value 0; position to (0, 0).
void cleardevice();
// Palette entry 0 shows `colour`.
void setbkcolor(int colour);
// Pixel value of later lines and text.
void setcolor(int colour);
// Later lines: SOLID_LINE or DOTTED_LINE (any other style draws solid), NORM_WIDTH or
// THICK_WIDTH (3 pixels across the line's direction). The pattern is not used.
void setlinestyle(int style, unsigned pattern, int thickness);
// COPY_PUT or XOR_PUT for later lines; text is always copied.
void setwritemode(int mode);
// The position to (x, y), on the screen or off it; nothing is drawn.
void moveto(int x, int y);
// A line from the position to (x, y), which becomes the position.
void lineto(int x, int y);
// One line; the position does not move. In XOR mode each pixel it covers is inverted once.
void line(int x1, int y1, int x2, int y2);
// The last column and the last row of the screen: 639, and 479 (VGA) or 349 (EGA).
int getmaxx();
int getmaxy();
// SMALL_FONT is read from its font file in the font directories or else in the path given to
// initgraph, at `size` (4 is its natural size); without the file, and for any other font, the built-in 8x8 font is used,
// at `size` for DEFAULT_FONT and at size 1 otherwise. Text is always horizontal.
void settextstyle(int font, int direction, int size);
// Text with its top left at the position, which moves right by the text's width.
void outtext(const char* text);
// Text with its top left at (x, y).
void outtextxy(int x, int y, const char* text);

// The font file of SMALL_FONT.
constexpr const char* small_font_file = "small.fnt";

}  // namespace dravenok
