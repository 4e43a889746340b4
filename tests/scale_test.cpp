// The window's scaling at every size a window may have, checked against its rule rather than
// its code: the picture fills the largest 4:3 area centred in the window (whole factors only with
// DRAVENOK_SCALE=integer); every column and row of the screen is there, in order, each edge
// between two of them blended into one window pixel at most and lying within a quarter of a
// pixel of where equal widths (heights) put it; and every pixel exactly the one the rule's
// arithmetic gives, computed here from the rule: at every width and height from 1 to 2000 along
// one axis, and whole pictures at a few sizes.
#include "pictures/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pictures/render.h"

namespace dravenok {
namespace {

// Stripes three pixels apart, so that a blend always tells which two stripes it mixes: screen
// column (or row) j has colour j % 3 + 1, shown as 255 in byte j % 3 and 0 in the others; byte
// 3 is 255 in every colour, so the picture's area shows against the black around it.
constexpr std::array<uint32_t, 16> stripe_colours = {0, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};

std::unique_ptr<Screen> striped(int height, bool across) {
    auto s = std::make_unique<Screen>();
    s->mode = Mode::graphics;
    s->height = height;
    for (size_t i = 0; i < 16; ++i) s->palette[i] = static_cast<uint8_t>(i);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < s->width; ++x)
            s->pixels[static_cast<size_t>(y) * s->width + x] = static_cast<uint8_t>((across ? x : y) % 3 + 1);
    return s;
}

int byte_of(uint32_t pixel, int i) { return static_cast<int>(pixel >> (8 * i) & 0xFF); }

// Walks `shown`, the `length` window pixels of the area along one axis, for `pixels` stripes;
// returns what breaks the rule, or an empty string.
std::string check_axis(const std::vector<uint32_t>& shown, int pixels) {
    const double length = static_cast<double>(shown.size());
    std::vector<bool> present(static_cast<size_t>(pixels));
    int j = 0;  // the stripe the walk is in
    for (size_t i = 0; i < shown.size(); ++i) {
        const int here = byte_of(shown[i], j % 3), next = byte_of(shown[i], (j + 1) % 3);
        if (byte_of(shown[i], 3) != 255 || byte_of(shown[i], (j + 2) % 3) != 0 || (j + 1 == pixels && next != 0))
            return "pixel " + std::to_string(i) + " is neither stripe " + std::to_string(j) +
                   ", the next nor a mix of both";
        if (next == 0) {
            present[static_cast<size_t>(j)] = true;
            continue;
        }
        if (here + next < 253 || here + next > 255)
            return "pixel " + std::to_string(i) + " mixes to another brightness";
        // How much of the next stripe is in the pixel tells where the edge lies.
        const double edge = static_cast<double>(i) + 1 - next / 255.0, want = (j + 1) * length / pixels;
        if (std::abs(edge - want) > 0.25 + 1 / 256.0)
            return "the edge after stripe " + std::to_string(j) + " is at " + std::to_string(edge) + ", not " +
                   std::to_string(want);
        if (here >= 128) present[static_cast<size_t>(j)] = true;
        ++j;
        if (next >= 128) present[static_cast<size_t>(j)] = true;
    }
    if (j != pixels - 1) return "the area ends at stripe " + std::to_string(j);
    const auto missing = std::find(present.begin(), present.end(), false);
    if (missing != present.end())
        return "stripe " + std::to_string(missing - present.begin()) + " never has half a pixel";
    return "";
}

struct Drawn {
    Rect area;
    const std::vector<uint32_t>& pixels;
    int width;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The screen drawn into a black window of `width` x `height`; only the pixels showing `part`
// of it when that is given. The window's memory is used again by the next drawing.
Drawn draw(const Screen& s, int width, int height, bool integer, const Rect* part = nullptr) {
    static std::vector<uint32_t> window;
    window.reserve(2700 * 2000);  // the largest here, allocated once
    window.assign(static_cast<size_t>(width) * height, 0);
    Scaler scaler;
    scaler.lay_out(s.view_width(), s.view_height(), width, height, integer, stripe_colours);
    scaler.draw(s, part ? *part : Rect{0, 0, s.view_width(), s.view_height()}, window.data(), width);
    return {scaler.area(), window, width};
}

// The area the rule gives: the largest 4:3 one in the window (or the largest whole factor),
// centred, rounded down, at least a pixel.
Rect expected_area(int view_w, int view_h, int width, int height, bool integer) {
    int w = std::max(1, std::min(width, height * 4 / 3)), h = std::max(1, std::min(height, width * 3 / 4));
    if (integer) {
        const int factor = std::min(width / view_w, height / view_h);
        w = view_w * factor;
        h = view_h * factor;
    }
    return {(width - w) / 2, (height - h) / 2, (width - w) / 2 + w, (height - h) / 2 + h};
}

std::vector<uint32_t> along_row(const Drawn& d, int y) {
    return {d.pixels.begin() + static_cast<ptrdiff_t>(y) * d.width + d.area.x0,
            d.pixels.begin() + static_cast<ptrdiff_t>(y) * d.width + d.area.x1};
}

std::vector<uint32_t> along_column(const Drawn& d, int x) {
    std::vector<uint32_t> v;
    for (int y = d.area.y0; y < d.area.y1; ++y) v.push_back(d.at(x, y));
    return v;
}

// Columns at every third window width from 640 to 2000 (the window as high as it needs), from
// the screen's two top rows; rows at every third window height from 480 to 2000, from its two
// left columns, for the VGA's 480 rows, the text screen's 400 and the EGA's 350.
TEST(Scale, EveryColumnAndRowAtEveryWindowSize) {
    const auto columns = striped(480, true);
    const Rect top{0, 0, 640, 2};
    for (int width = 640; width <= 2000; width += 3) {
        const Drawn d = draw(*columns, width, width * 3 / 4 + 8, false, &top);
        ASSERT_EQ(d.area.x1 - d.area.x0, width);
        const std::string problem = check_axis(along_row(d, d.area.y0), 640);
        ASSERT_EQ(problem, "") << "window width " << width;
    }
    for (const int screen_rows : {480, 400, 350}) {
        const auto rows = striped(screen_rows, false);
        const Rect left{0, 0, 2, screen_rows};
        for (int height = 480; height <= 2000; height += 3) {
            const Drawn d = draw(*rows, height * 4 / 3 + 8, height, false, &left);
            ASSERT_EQ(d.area.y1 - d.area.y0, height);
            const std::string problem = check_axis(along_column(d, d.area.x0), screen_rows);
            ASSERT_EQ(problem, "") << screen_rows << " rows, window height " << height;
        }
    }
}

// Whole windows of all shapes: the area where the rule puts it, black around it, and every row
// (column) of the area the same as the first, so what was checked along one holds everywhere.
TEST(Scale, TheAreaIsCentredAndWhole) {
    for (const bool integer : {false, true}) {
        for (const int screen_rows : {480, 350}) {
            const auto columns = striped(screen_rows, true), rows = striped(screen_rows, false);
            for (int width = 640; width <= 2000; width += 197) {
                for (int height = 480; height <= 2000; height += 263) {
                    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + (integer ? " integer" : "") +
                                 ", " + std::to_string(screen_rows) + " rows");
                    const Rect want = expected_area(640, screen_rows, width, height, integer);
                    for (const Screen* s : {columns.get(), rows.get()}) {
                        const Drawn d = draw(*s, width, height, integer);
                        ASSERT_EQ(std::tie(d.area.x0, d.area.y0, d.area.x1, d.area.y1),
                                  std::tie(want.x0, want.y0, want.x1, want.y1));
                        int outside = 0, unlike = 0;
                        for (int y = 0; y < height; ++y)
                            for (int x = 0; x < width; ++x) {
                                const bool in = x >= want.x0 && x < want.x1 && y >= want.y0 && y < want.y1;
                                if (!in)
                                    outside += d.at(x, y) != 0;
                                else if (s == columns.get())
                                    unlike += d.at(x, y) != d.at(x, want.y0);
                                else
                                    unlike += d.at(x, y) != d.at(want.x0, y);
                            }
                        EXPECT_EQ(outside, 0) << "pixels drawn outside the area";
                        EXPECT_EQ(unlike, 0) << "pixels unlike their row or column";
                        const std::string problem = s == columns.get()
                                                        ? check_axis(along_row(d, want.y0), 640)
                                                        : check_axis(along_column(d, want.x0), screen_rows);
                        EXPECT_EQ(problem, "");
                        // Whole factors blend nothing.
                        if (integer) {
                            for (const uint32_t p : d.pixels)
                                ASSERT_TRUE(p == 0 || std::count(stripe_colours.begin(), stripe_colours.end(), p));
                        }
                    }
                }
            }
        }
    }
}

// A picture as a key leaves it: a background, and short lines of one colour each, straight and
// crooked, in the palette the program set.
void scribble(Screen& s, std::mt19937& random, int lines) {
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int k = 0; k < lines; ++k) {
        int x = below(s.width), y = below(s.height);
        const int dx = below(3) - 1, dy = below(3) - 1, length = below(60);
        const auto value = static_cast<uint8_t>(below(16));
        for (int t = 0; t < length && x >= 0 && x < s.width && y >= 0 && y < s.height; ++t) {
            s.pixels[static_cast<size_t>(y) * s.width + x] = value;
            x += dx + (below(4) == 0 ? below(3) - 1 : 0);
            y += dy;
        }
    }
}

// The screens a window shows: the VGA's picture, the EGA's, and the text screen.
constexpr struct {
    Mode mode;
    int height;
} screens[] = {{Mode::graphics, 480}, {Mode::graphics, 350}, {Mode::text, 400}};

// What a host does at each key: the rectangle that changed drawn over the window as it was. It
// must leave the window as the whole picture drawn anew would, at whole factors and at others,
// enlarging and shrinking, on the picture and on the text screen.
TEST(Scale, TheChangedRectangleDrawnOverTheWindowIsTheWholeDrawnAnew) {
    std::mt19937 random(25);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::array<uint32_t, 16> lut{};
    for (size_t i = 0; i < 16; ++i) lut[i] = pc_colours[i] | 0xFF000000u;
    auto s = std::make_unique<Screen>();
    const struct {
        int width, height;
        bool integer;
    } windows[] = {{1920, 1080, false}, {1366, 768, false}, {1280, 960, false}, {1000, 999, false},
                   {500, 375, false},   {137, 97, false},   {1920, 1080, true}};
    for (const auto& screen_kind : screens) {
        s->mode = screen_kind.mode;
        s->height = screen_kind.height;
        for (size_t i = 0; i < 16; ++i) s->palette[i] = static_cast<uint8_t>(below(16));
        s->pixels.fill(static_cast<uint8_t>(below(16)));
        scribble(*s, random, 300);
        for (auto& row : s->cells)
            for (Cell& c : row)
                c = {static_cast<uint8_t>(below(256)), static_cast<uint8_t>(below(16)),
                     static_cast<uint8_t>(below(16))};
        for (const auto& w : windows) {
            SCOPED_TRACE(std::to_string(w.width) + "x" + std::to_string(w.height) + (w.integer ? " integer, " : ", ") +
                         std::to_string(s->view_height()) + " rows");
            const Rect whole{0, 0, s->view_width(), s->view_height()};
            std::vector<uint32_t> kept(static_cast<size_t>(w.width) * w.height), anew(kept.size());
            Scaler scaler, fresh;
            scaler.lay_out(s->view_width(), s->view_height(), w.width, w.height, w.integer, lut);
            fresh.lay_out(s->view_width(), s->view_height(), w.width, w.height, w.integer, lut);
            scaler.draw(*s, whole, kept.data(), w.width);
            for (int key = 0; key < 12; ++key) {
                const int x0 = below(s->view_width()), y0 = below(s->view_height());
                const Rect changed{x0, y0, std::min(s->view_width(), x0 + 1 + below(120)),
                                   std::min(s->view_height(), y0 + 1 + below(120))};
                if (s->mode == Mode::text) {
                    for (int row = changed.y0 / glyph_h; row <= (changed.y1 - 1) / glyph_h; ++row)
                        for (int col = changed.x0 / glyph_w; col <= (changed.x1 - 1) / glyph_w; ++col)
                            s->cells[static_cast<size_t>(row)][static_cast<size_t>(col)].ch =
                                static_cast<uint8_t>(below(256));
                } else {
                    for (int k = 0; k < 40; ++k)
                        s->pixels[static_cast<size_t>(changed.y0 + below(changed.y1 - changed.y0)) * s->width +
                                  changed.x0 + below(changed.x1 - changed.x0)] = static_cast<uint8_t>(below(16));
                }
                // The cells a text change touches reach past the rectangle; a host marks them whole.
                const Rect drawn =
                    s->mode == Mode::text
                        ? Rect{changed.x0 / glyph_w * glyph_w, changed.y0 / glyph_h * glyph_h,
                               ((changed.x1 - 1) / glyph_w + 1) * glyph_w, ((changed.y1 - 1) / glyph_h + 1) * glyph_h}
                        : changed;
                scaler.draw(*s, drawn, kept.data(), w.width);
                fresh.draw(*s, whole, anew.data(), w.width);
                size_t differ = 0;
                for (size_t i = 0; i < kept.size(); ++i) differ += kept[i] != anew[i];
                ASSERT_EQ(differ, 0u) << "after key " << key << ", the rectangle " << drawn.x0 << "," << drawn.y0 << "-"
                                      << drawn.x1 << "," << drawn.y1;
            }
        }
    }
}

// The rule along one axis, written out: the screen's `pixels` are enlarged by the smallest whole
// factor that reaches the area's `length` (nearest neighbour; factor 1 where the area is
// shorter), then resampled linearly to `length`. The centre of the area's pixel i lies at
// (i + 1/2) * enlarged / length in the enlarged picture; it mixes the two enlarged pixels whose
// centres it lies between (the first alone before the first centre), the second weighted by
// the distance from the first's centre, in 256ths rounded to the nearest, halves up.
struct Tap {
    int first, second, weight;  // screen pixels, and the second's weight out of 256
};

std::vector<Tap> rule_taps(int pixels, int length) {
    const int factor = std::max(1, (length + pixels - 1) / pixels);
    std::vector<Tap> taps(static_cast<size_t>(length));
    // Enlarged pixel k is screen pixel k / factor.
    const long n = static_cast<long>(pixels) * factor, twice = 2L * length;
    for (long i = 0; i < length; ++i) {
        // The centre less half an enlarged pixel, as a fraction of 2 * length: from the first
        // enlarged pixel's centre, in enlarged pixels.
        const long from_first_centre = std::max(0L, (2 * i + 1) * n - length);
        const long k = from_first_centre / twice, rest = from_first_centre % twice;
        const int weight = static_cast<int>((rest * 512 + twice) / (2 * twice));
        const long next = std::min(k + 1, n - 1);
        taps[static_cast<size_t>(i)] = {static_cast<int>(k / factor), static_cast<int>(next / factor), weight};
    }
    return taps;
}

// Two pixels mixed byte by byte, the second weighted w out of 256, rounded down.
uint32_t rule_mix(uint32_t a, uint32_t b, int w) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t x = a >> (8 * i) & 0xFF, y = b >> (8 * i) & 0xFF;
        out |= ((x * static_cast<uint32_t>(256 - w) + y * static_cast<uint32_t>(w)) / 256) << (8 * i);
    }
    return out;
}

uint32_t rule_pixel(const std::vector<uint32_t>& line, const Tap& t) {
    return rule_mix(line[static_cast<size_t>(t.first)], line[static_cast<size_t>(t.second)], t.weight);
}

// Colours for exact checks: every byte of a pixel mixed, none of them 0 (so a pixel left
// undrawn shows), and among them two whose bytes go from 1 to 254, 255 to 0 and 0 to 255, so
// that a mix of the two tells every weight from 0 to 256 apart.
std::array<uint32_t, 16> exact_colours() {
    std::array<uint32_t, 16> lut{};
    uint32_t seed = 7;
    for (uint32_t& c : lut) {
        seed = seed * 1103515245u + 12345u;
        c = seed >> 4 | 0x01010101u;
    }
    lut[5] = 0x01FF00FFu;
    lut[6] = 0xFE00FF00u;
    return lut;
}

// Pixel values along a screen line: each of the 16 beside most others, and sometimes beside
// itself; 5 and 6 beside each other at many places.
uint8_t value_at(int i) {
    const uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
    return i % 7 == 0 ? static_cast<uint8_t>(5 + i % 2) : static_cast<uint8_t>(h >> 28);
}

// A graphics screen of `height` rows whose values run along rows (`across`) or columns, in a
// palette that sends each value to another colour.
std::unique_ptr<Screen> lined(int height, bool across) {
    auto s = std::make_unique<Screen>();
    s->mode = Mode::graphics;
    s->height = height;
    for (size_t i = 0; i < 16; ++i) s->palette[i] = static_cast<uint8_t>((i * 7 + 3) % 16);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < s->width; ++x) s->pixels[static_cast<size_t>(y) * s->width + x] = value_at(across ? x : y);
    return s;
}

// Along one axis at every area length from 1 (the screen shrunk) to 2000 (enlarged more than
// three times), across for the 640 columns and down for the VGA's 480 rows, the text screen's
// 400 and the EGA's 350: the screen's values the same down each column (along each row), the
// area's first row (column) drawn, every pixel of it the rule's.
TEST(Scale, EveryPixelAlongEitherAxisAtEveryLengthIsTheRules) {
    const std::array<uint32_t, 16> lut = exact_colours();
    static std::vector<uint32_t> window(2700u * 2002u);
    struct Axis {
        int pixels;
        bool across;
    } axes[] = {{640, true}, {480, false}, {400, false}, {350, false}};
    for (const Axis& axis : axes) {
        const auto s = lined(axis.across ? 480 : axis.pixels, axis.across);
        std::vector<uint32_t> line(static_cast<size_t>(axis.pixels));
        for (int i = 0; i < axis.pixels; ++i) line[static_cast<size_t>(i)] = lut[s->colour_of(value_at(i))];
        for (int length = 1; length <= 2000; ++length) {
            // A window whose 4:3 area is `length` along the axis.
            const int width = axis.across ? length : length * 4 / 3 + 2;
            const int height = axis.across ? length * 3 / 4 + 2 : length;
            Scaler scaler;
            scaler.lay_out(s->view_width(), s->view_height(), width, height, false, lut);
            const Rect a = scaler.area();
            ASSERT_EQ(axis.across ? a.x1 - a.x0 : a.y1 - a.y0, length);
            // The window's pixel i along the area's first row (column).
            const auto at = [&](int i) {
                return axis.across ? static_cast<size_t>(a.y0) * width + a.x0 + i
                                   : static_cast<size_t>(a.y0 + i) * width + a.x0;
            };
            for (int i = 0; i < length; ++i) window[at(i)] = 0;
            // The screen's first row (column), or all of them where the other axis is shrunk and
            // mixes rows (columns) throughout: the values are the same along it.
            const int other = axis.across ? 480 : 640, other_length = axis.across ? a.y1 - a.y0 : a.x1 - a.x0;
            const int drawn = other_length < other ? other : 1;
            const Rect part = axis.across ? Rect{0, 0, axis.pixels, drawn} : Rect{0, 0, drawn, axis.pixels};
            scaler.draw(*s, part, window.data(), width);
            const std::vector<Tap> taps = rule_taps(axis.pixels, length);
            for (int i = 0; i < length; ++i) {
                const Tap& t = taps[static_cast<size_t>(i)];
                ASSERT_EQ(window[at(i)], rule_pixel(line, t))
                    << axis.pixels << (axis.across ? " columns" : " rows") << " in " << length << ": pixel " << i
                    << " mixes " << t.first << " and " << t.second << " at " << t.weight << "/256";
            }
        }
    }
}

// Whole pictures, every pixel of the window: a screen of values that change along both axes is
// scaled across, each row by the rule, and then down, each pair of rows so scaled mixed by the
// rule; black around the area. Enlarged and shrunk, at whole factors and at others, the
// picture and the text screen, and whole factors only where they are asked for.
TEST(Scale, EveryPixelOfAWholePictureIsTheRules) {
    const std::array<uint32_t, 16> lut = exact_colours();
    auto s = std::make_unique<Screen>();
    const struct {
        int width, height;
        bool integer;
    } windows[] = {{640, 480, false},   {641, 481, false},  {1281, 961, false}, {1920, 1080, false}, {1366, 768, false},
                   {2000, 1500, false}, {1000, 999, false}, {639, 479, false},  {320, 240, false},   {137, 97, false},
                   {1, 1, false},       {1920, 1080, true}, {1300, 1000, true}, {500, 400, true}};
    std::vector<uint32_t> window;
    for (const auto& kind : screens) {
        s->mode = kind.mode;
        s->height = kind.height;
        for (size_t i = 0; i < 16; ++i) s->palette[i] = static_cast<uint8_t>((i * 5 + 1) % 16);
        for (int y = 0; y < kind.height; ++y)
            for (int x = 0; x < s->width; ++x)
                s->pixels[static_cast<size_t>(y) * s->width + x] = value_at(x + 3 * y + (x ^ y) % 5);
        for (int row = 0; row < text_rows; ++row)
            for (int col = 0; col < text_cols; ++col) {
                const auto ch = static_cast<uint8_t>(value_at(row * 80 + col) * 16 + col % 16);
                const auto bg = static_cast<uint8_t>(value_at(row + col) % 8);
                s->cells[static_cast<size_t>(row)][static_cast<size_t>(col)] = {ch, value_at(col * 3 + row), bg};
            }
        const int sw = s->view_width(), sh = s->view_height();
        // The screen's pixels in the window's colours.
        std::vector<uint8_t> colours(static_cast<size_t>(sw) * sh);
        render_colours(*s, Rect{0, 0, sw, sh}, colours.data(), sw);
        for (const auto& w : windows) {
            SCOPED_TRACE(std::to_string(w.width) + "x" + std::to_string(w.height) + (w.integer ? " integer, " : ", ") +
                         std::to_string(sh) + " rows");
            window.assign(static_cast<size_t>(w.width) * w.height, 0);
            Scaler scaler;
            scaler.lay_out(sw, sh, w.width, w.height, w.integer, lut);
            scaler.draw(*s, Rect{0, 0, sw, sh}, window.data(), w.width);
            // Whole factors keep the screen's own proportions, also where it is shrunk to fit.
            Rect a = expected_area(sw, sh, w.width, w.height, w.integer);
            if (w.integer && (w.width < sw || w.height < sh)) {
                const int aw = std::min(w.width, w.height * sw / sh), ah = std::min(w.height, w.width * sh / sw);
                a = {(w.width - aw) / 2, (w.height - ah) / 2, (w.width - aw) / 2 + aw, (w.height - ah) / 2 + ah};
            }
            const Rect& got = scaler.area();
            ASSERT_EQ(std::tie(got.x0, got.y0, got.x1, got.y1), std::tie(a.x0, a.y0, a.x1, a.y1));
            const std::vector<Tap> across = rule_taps(sw, a.x1 - a.x0), down = rule_taps(sh, a.y1 - a.y0);
            std::vector<std::vector<uint32_t>> scaled(static_cast<size_t>(sh));
            for (int y = 0; y < sh; ++y) {
                std::vector<uint32_t> line(static_cast<size_t>(sw));
                for (int x = 0; x < sw; ++x)
                    line[static_cast<size_t>(x)] = lut[colours[static_cast<size_t>(y) * sw + x]];
                for (const Tap& t : across) scaled[static_cast<size_t>(y)].push_back(rule_pixel(line, t));
            }
            size_t wrong = 0;
            int first_x = -1, first_y = -1;
            for (int y = 0; y < w.height; ++y)
                for (int x = 0; x < w.width; ++x) {
                    uint32_t want = 0;
                    if (x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1) {
                        const Tap& t = down[static_cast<size_t>(y - a.y0)];
                        const size_t i = static_cast<size_t>(x - a.x0);
                        const uint32_t upper = scaled[static_cast<size_t>(t.first)][i];
                        want = rule_mix(upper, scaled[static_cast<size_t>(t.second)][i], t.weight);
                    }
                    if (window[static_cast<size_t>(y) * w.width + x] != want && wrong++ == 0) first_x = x, first_y = y;
                }
            EXPECT_EQ(wrong, 0u) << "the first at " << first_x << "," << first_y;
        }
    }
}

}  // namespace
}  // namespace dravenok
