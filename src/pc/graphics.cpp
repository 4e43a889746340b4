// The graphics library over the video memory: driver check, modes, the settings of its lines
// (which lines.cpp draws) and text in the stroked small font or the built-in 8x8 font.
// All of its state is in one struct; nothing here allocates after a font has been loaded.
#include "pc/graphics.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pc/fonts.h"
#include "pc/lines.h"
#include "pc/runtime.h"
#include "pc/screen.h"
#include "pc/trace.h"
#include "system/files.h"

namespace dravenok {

// The driver image: signature, version 1.0, payload length, payload, 16-bit sum of the payload.
const unsigned char EGAVGA_driver[] = {
    'D', 'K', 'G', 'D', 1,   0,   24,  0,   'E', 'G', 'A', '/', 'V', 'G', 'A', ' ',  '1',
    '6', '-', 'c', 'o', 'l', 'o', 'u', 'r', ' ', 'd', 'r', 'i', 'v', 'e', 'r', 0xCE, 0x07,
};

namespace {

// The length the header must state. The sum follows straight after it, so a whole image is 8 + 24
// + 2 = 34 bytes.
constexpr int payload_size = 24;

// Edges and points are in font units. The pen moves on by right - left, which the loader keeps
// from being negative.
struct Glyph {
    int left = 0, right = 0;
    std::vector<signed char> points;  // x, y pairs; x == -128 lifts the pen
};

// Glyph i draws character first + i. cap_line is the font's y that lands on the y passed to
// draw_text.
struct StrokedFont {
    int first = 0;
    int cap_line = 0;
    std::vector<Glyph> glyphs;
};

// The initial values here are the settings a program finds after initgraph, which assigns a fresh
// struct and carries over `registered` alone.
struct Graphics {
    bool registered = false;
    bool on = false;
    std::string path;
    int colour = 15;
    int write_mode = COPY_PUT;
    int style = SOLID_LINE;
    int thickness = NORM_WIDTH;
    int x = 0, y = 0;  // the current position
    int font = DEFAULT_FONT;
    int size = 1;
    StrokedFont stroked;
    // A failed load can leave `stroked` half filled, so draw_text reads it only while this is
    // true.
    bool stroked_loaded = false;  // SMALL_FONT's file was read
};
Graphics g;

// The adapter in the machine, fixed before the program starts.
Adapter adapter = Adapter::vga;

// Where font files are looked for before initgraph's path, fixed before the program starts.
std::vector<std::string> font_dirs;

// The small font linked into a build without files, used instead of any file; null: none.
const unsigned char* linked_small_font = nullptr;
size_t linked_small_font_size = 0;

// Low byte first: the bytes 24, 0 give 24.
unsigned read16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Graphics calls before initgraph end the program as the library did.
void require_graphics() {
    // Most callers trace themselves before this check, so a call that ends the program has been
    // passed to the trace first.
    if (g.on) return;
    printf("\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n");
    exit(255);
}

// Does no clipping and does not mark the pixel as changed: the caller must do both, as draw_text
// does.
void put_pixel(int x, int y, int colour, int mode) {
    uint8_t& p = screen.pixels[static_cast<size_t>(y) * screen.width + x];
    p = static_cast<uint8_t>(mode == XOR_PUT ? (p ^ colour) : colour);
}

// Lines drawn for the program take the current settings here. Glyph strokes call draw_line
// directly, so line style and XOR mode leave text alone.
void draw_styled_line(int x1, int y1, int x2, int y2) {
    draw_line(screen, x1, y1, x2, y2, g.colour, g.write_mode, g.style, g.thickness);
}

// A font file's `size` bytes into `font`; false for bytes that are no whole font.
bool parse_stroked_font(const unsigned char* data, size_t size, StrokedFont& font) {
    if (size < 8 || std::memcmp(data, "DKSF", 4) != 0 || data[4] != 1) return false;
    font = StrokedFont{};
    font.first = data[5];
    const int count = data[6];
    font.cap_line = static_cast<signed char>(data[7]);
    if (font.first + count > 256) return false;
    size_t p = 8;
    for (int i = 0; i < count; ++i) {
        if (p + 3 > size) return false;
        Glyph glyph;
        glyph.left = static_cast<signed char>(data[p]);
        glyph.right = static_cast<signed char>(data[p + 1]);
        const size_t bytes = 2u * data[p + 2];
        p += 3;
        if (p + bytes > size || glyph.right < glyph.left) return false;
        glyph.points.assign(data + p, data + p + bytes);
        p += bytes;
        font.glyphs.push_back(std::move(glyph));
    }
    return p == size;
}

bool load_stroked_font(const std::string& file, StrokedFont& font) {
    const int fd = open_input(file.c_str());
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        return false;
    }
    std::vector<unsigned char> data;
    unsigned char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && data.size() < (1u << 20))
        data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);
    return parse_stroked_font(data.data(), data.size(), font);
}

// Font units to pixels at the current size: size 4 draws 3 units as one pixel.
int scaled(int units) {
    // Rounds to the nearest pixel, halves upwards on both sides of zero: at size 1, 6 units give
    // (12 + 12) / 24 = 1 and -6 give -((12 + 11) / 24) = 0. Plain division would truncate towards
    // zero and bend strokes that cross it.
    const int num = 2 * units * g.size;
    return num >= 0 ? (num + 12) / 24 : -((-num + 11) / 24);
}

const Glyph* stroked_glyph(unsigned char c) {
    const int i = c - g.stroked.first;
    return i >= 0 && i < static_cast<int>(g.stroked.glyphs.size()) ? &g.stroked.glyphs[static_cast<size_t>(i)]
                                                                   : nullptr;
}

// Draws `text` with its top left at (x, y), keeps it in the video memory's texts and returns
// its width in pixels.
int draw_text(int x, int y, const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    if (g.font == SMALL_FONT && g.stroked_loaded) {
        int top = INT_MAX, bottom = INT_MIN;
        // Kept unscaled so that rounding does not add up: at size 4, three glyphs 4 units wide end
        // at scaled(12) = 4 pixels, while three times scaled(4) would be 3.
        int pen = 0;  // font units from the text's left edge
        for (; *s; ++s) {
            const Glyph* glyph = stroked_glyph(*s);
            if (!glyph) continue;
            bool down = false;
            int px = 0, py = 0;
            for (size_t i = 0; i + 1 < glyph->points.size(); i += 2) {
                // The y of such a pair is ignored. The next point starts a new stroke and draws
                // nothing by itself.
                if (glyph->points[i] == -128) {
                    down = false;
                    continue;
                }
                const int nx = x + scaled(pen + glyph->points[i] - glyph->left);
                const int ny = y + scaled(glyph->points[i + 1] - g.stroked.cap_line);
                // Neighbouring strokes share an end point, which is drawn twice. Copying makes
                // that harmless, where XOR would erase the joint.
                if (down) draw_line(screen, px, py, nx, ny, g.colour, COPY_PUT, SOLID_LINE, NORM_WIDTH);
                top = std::min(top, ny);
                bottom = std::max(bottom, ny + 1);
                px = nx;
                py = ny;
                down = true;
            }
            pen += glyph->right - glyph->left;
        }
        // If no glyph had a point, top is still above bottom and no text is recorded, though the
        // width is returned.
        if (top < bottom) screen.add_text(Rect{x, top, x + scaled(pen), bottom}, static_cast<uint8_t>(g.colour), text);
        return scaled(pen);
    }
    // Also reached for SMALL_FONT when its file did not load; like any font but the default it is
    // then drawn at size 1.
    const int size = g.font == DEFAULT_FONT ? g.size : 1;
    int width = 0;
    for (; *s; ++s, width += 8 * size) {
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                // Clear bits are skipped, so what was behind the text shows through.
                if (!((font8x8[*s][row] >> (7 - col)) & 1)) continue;
                for (int dy = 0; dy < size; ++dy)
                    for (int dx = 0; dx < size; ++dx) {
                        // Added up in long long, so that a position near the limits of int does
                        // not overflow before the screen test.
                        const long long px = static_cast<long long>(x) + width + col * size + dx;
                        const long long py = static_cast<long long>(y) + row * size + dy;
                        if (px < 0 || py < 0 || px >= screen.width || py >= screen.height) continue;
                        put_pixel(static_cast<int>(px), static_cast<int>(py), g.colour, COPY_PUT);
                        screen.dirty.add(static_cast<int>(px), static_cast<int>(py));
                    }
            }
        }
    }
    if (width > 0) screen.add_text(Rect{x, y, x + width, y + 8 * size}, static_cast<uint8_t>(g.colour), text);
    return width;
}

}  // namespace

int registerbgidriver(const void* driver) {
    const unsigned char* d = static_cast<const unsigned char*>(driver);
    int result = 0;
    if (std::string(d, d + 4) != "DKGD") {
        result = grInvalidDriver;
    } else if (d[4] != 1) {
        result = grInvalidVersion;
    } else if (read16(d + 6) != payload_size) {
        result = grInvalidDriver;
    } else {
        unsigned sum = 0;
        for (int i = 0; i < payload_size; ++i) sum += d[8 + i];
        if ((sum & 0xFFFF) != read16(d + 8 + payload_size)) result = grInvalidDriver;
    }
    g.registered = result >= 0;
    if (trace_file) {
        TraceLine t("registerbgidriver");
        t.word(driver == EGAVGA_driver ? "EGAVGA_driver" : "image").arg(Results{}).arg(static_cast<long long>(result));
    }
    return result;
}

const char* grapherrormsg(int code) {
    const char* text;
    switch (code) {
        case grOk: text = "No error"; break;
        case grNoInitGraph: text = "Graphics not initialized (use 'initgraph')"; break;
        case grNotDetected: text = "Graphics hardware not detected"; break;
        case grFileNotFound: text = "Device driver file not found"; break;
        case grInvalidDriver: text = "Invalid device driver file"; break;
        case grInvalidVersion: text = "Invalid file version number"; break;
        default: text = "Unknown graphics error"; break;
    }
    trace("grapherrormsg", code, Results{}, Quoted{text});
    return text;
}

// Takes effect at the next initgraph; a screen already in graphics mode keeps its size.
void install_adapter(Adapter a) { adapter = a; }

void set_font_dirs(std::vector<std::string> dirs) { font_dirs = std::move(dirs); }

void link_small_font(const unsigned char* data, size_t size) {
    linked_small_font = data;
    linked_small_font_size = size;
}

void initgraph(int16_t* graphdriver, int16_t* graphmode, const char* path) {
    // Saved for the trace before they are overwritten. The installed adapter alone decides the
    // driver and mode.
    const int asked_driver = *graphdriver, asked_mode = *graphmode;
    const bool registered = g.registered;
    // Done before the checks, so a failed initgraph also turns off graphics that were on and drops
    // a loaded font.
    g = Graphics{};
    g.registered = registered;
    if (adapter == Adapter::none) {
        *graphdriver = grNotDetected;
    } else if (!registered) {
        *graphdriver = grFileNotFound;
    } else {
        const bool vga = adapter == Adapter::vga;
        *graphdriver = static_cast<int16_t>(vga ? VGA : EGA);
        *graphmode = static_cast<int16_t>(vga ? VGAHI : EGAHI);
        g.on = true;
        g.path = path;
        screen.mode = Mode::graphics;
        screen.width = max_width;
        screen.height = vga ? 480 : 350;
        screen.pixels.fill(0);
        screen.text_count = 0;
        // Each entry shows its own number again, which undoes an earlier setbkcolor.
        for (int i = 0; i < 16; ++i) screen.palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        screen.mark_all();
    }
    trace("initgraph", asked_driver, asked_mode, Quoted{path}, Results{}, *graphdriver, *graphmode);
}

void closegraph() {
    trace("closegraph");
    // Without graphics the text screen is left alone, so a second closegraph does not blank it.
    if (!g.on) return;
    g.on = false;
    screen.reset_text();
}

void cleardevice() {
    trace("cleardevice");
    require_graphics();
    // A byte value, so that the fill is one memset: with an int it was a loop, which the
    // sanitizers checked byte by byte.
    std::fill(screen.pixels.begin(), screen.pixels.begin() + screen.width * screen.height, uint8_t{0});
    // The recorded texts go with their pixels. The palette stays, so the background colour
    // outlives the clearing.
    screen.text_count = 0;
    g.x = g.y = 0;
    screen.mark_all();
}

void setbkcolor(int colour) {
    trace("setbkcolor", colour);
    require_graphics();
    // No pixel is rewritten, yet those of value 0 change their look, so the whole screen is
    // marked.
    screen.palette[0] = static_cast<uint8_t>(colour & 15);
    screen.mark_all();
}

void setcolor(int colour) {
    trace("setcolor", colour);
    require_graphics();
    g.colour = colour & 15;
}

void setlinestyle(int style, unsigned pattern, int thickness) {
    trace("setlinestyle", style, pattern, thickness);
    require_graphics();
    g.style = style;
    g.thickness = thickness;
}

void setwritemode(int mode) {
    trace("setwritemode", mode);
    require_graphics();
    // Any value other than XOR_PUT means copying.
    g.write_mode = mode == XOR_PUT ? XOR_PUT : COPY_PUT;
}

void moveto(int x, int y) {
    trace("moveto", x, y);
    require_graphics();
    g.x = x;
    g.y = y;
}

void lineto(int x, int y) {
    trace("lineto", x, y);
    require_graphics();
    // Both ends are drawn, so in XOR mode a corner between two linetos is inverted twice: (0, 0)
    // to (10, 0) to (10, 10) leaves (10, 0) as it was.
    draw_styled_line(g.x, g.y, x, y);
    g.x = x;
    g.y = y;
}

void line(int x1, int y1, int x2, int y2) {
    trace("line", x1, y1, x2, y2);
    require_graphics();
    draw_styled_line(x1, y1, x2, y2);
}

int getmaxx() {
    // Checked before the trace here, as the traced result depends on the graphics screen's width.
    require_graphics();
    const int v = screen.width - 1;
    trace("getmaxx", Results{}, v);
    return v;
}

int getmaxy() {
    require_graphics();
    const int v = screen.height - 1;
    trace("getmaxy", Results{}, v);
    return v;
}

void settextstyle(int font, int direction, int size) {
    trace("settextstyle", font, direction, size);
    require_graphics();
    g.font = font;
    g.size = size < 1 ? 1 : (size > 10 ? 10 : size);
    if (font == SMALL_FONT) {
        // The linked font, else the first of the font directories whose file loads, else the
        // file in initgraph's path.
        if (linked_small_font) {
            g.stroked_loaded = parse_stroked_font(linked_small_font, linked_small_font_size, g.stroked);
            return;
        }
        g.stroked_loaded = false;
        for (const std::string& dir : font_dirs)
            if ((g.stroked_loaded = load_stroked_font(dir + "/" + small_font_file, g.stroked))) return;
        const std::string dir = g.path.empty() ? std::string() : g.path + "/";
        g.stroked_loaded = load_stroked_font(dir + small_font_file, g.stroked);
    }
}

void outtext(const char* text) {
    trace("outtext", Quoted{text});
    require_graphics();
    // The returned width moves x alone; y stays, and an empty text moves nothing.
    g.x += draw_text(g.x, g.y, text);
}

void outtextxy(int x, int y, const char* text) {
    trace("outtextxy", x, y, Quoted{text});
    require_graphics();
    // The width is dropped, so the current position stays for the next lineto or outtext.
    draw_text(x, y, text);
}

}  // namespace dravenok
