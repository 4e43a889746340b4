// The screen in character cells: the text screen's blank-row rule, the picture's 4:3 layout,
// the braille rasteriser with its dotted-line rule, the ASCII symbols and the texts' overlay.
#include "pictures/cells.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "pc/cp437.h"
#include "pc/fonts.h"
#include "pictures/monitor.h"

namespace dravenok {
namespace {

// A cell that shows nothing but its background: its character has no pixel in the font.
bool blank_glyph(uint8_t ch) {
    static const std::array<bool, 256> blank = [] {
        std::array<bool, 256> b{};
        for (size_t c = 0; c < b.size(); ++c)
            b[c] =
                std::all_of(std::begin(font8x16[c]), std::end(font8x16[c]), [](unsigned char bits) { return !bits; });
        return b;
    }();
    return blank[ch];
}

// Each of `width` columns from `pixels` ORed down `rows` rows of `stride` pixels, into `out`,
// and eight zeros after them: eight columns at a time, kept in a register down the rows.
void or_down(const uint8_t* pixels, int stride, int rows, int width, uint8_t* out) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        uint64_t ored = 0;
        for (int y = 0; y < rows; ++y) {
            uint64_t eight;
            std::memcpy(&eight, pixels + static_cast<size_t>(y) * static_cast<size_t>(stride) + x, sizeof eight);
            ored |= eight;
        }
        std::memcpy(out + x, &ored, sizeof ored);
    }
    for (; x < width; ++x) {
        uint8_t ored = 0;
        for (int y = 0; y < rows; ++y) ored |= pixels[static_cast<size_t>(y) * static_cast<size_t>(stride) + x];
        out[x] = ored;
    }
    std::memset(out + width, 0, 8);
}

// Eight pixels in one word, byte i pixel i as in memory.
constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL, each_byte = 0x0101010101010101ULL;
constexpr bool little = std::endian::native == std::endian::little;

// The `n` (1-8) bytes from `at` of the `size` bytes at `p`, read at once where there are
// eight; the bytes past n are 0.
uint64_t eight_bytes(const uint8_t* p, size_t size, size_t at, int n) {
    uint64_t eight = 0;
    std::memcpy(&eight, p + at, at + sizeof eight <= size ? sizeof eight : static_cast<size_t>(n));
    if (n == 8) return eight;
    return eight & (little ? (uint64_t{1} << (8 * n)) - 1 : ~uint64_t{0} << (64 - 8 * n));
}

// Bit 7 of each byte of `eight` that is not 0, the others clear.
uint64_t nonzero(uint64_t eight) { return (((eight & low7) + low7) | eight) & ~low7; }

// How many bytes nonzero's `set` holds.
int count_of(uint64_t set) { return static_cast<int>(((set >> 7) * each_byte) >> 56); }

// The pixel of the lowest bit of nonzero's `set`; the first and the last pixel it holds.
int byte_of(uint64_t set) { return little ? std::countr_zero(set) / 8 : 7 - std::countr_zero(set) / 8; }
int first_of(uint64_t set) { return little ? std::countr_zero(set) / 8 : std::countl_zero(set) / 8; }
int last_of(uint64_t set) { return little ? 7 - std::countl_zero(set) / 8 : 7 - std::countr_zero(set) / 8; }

// The dots' pixel edges: dot i of n over `size` pixels starts at i * size / n, and covers one
// pixel at least (where dots are finer than pixels, a pixel is several dots).
// Computed again only for another n or size.
void dot_edges(std::vector<int>& edges, int n, int size) {
    if (edges.size() == static_cast<size_t>(n) + 1 && edges.back() == size) return;
    edges.resize(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) edges[static_cast<size_t>(i)] = static_cast<int>(static_cast<long>(i) * size / n);
}

// The braille dot's bit by its row and column in the cell (U+2800 plus the bits).
constexpr uint8_t braille_bit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// How far a text's strokes may reach past its box (which ends at the pen's advance).
constexpr int text_slack = 2;

// Whether the pixel at x, y in value v is one of a text's.
bool text_pixel(const TextRun& t, int x, int y, uint8_t v) {
    return t.value == v && x >= t.box.x0 - text_slack && x < t.box.x1 + text_slack && y >= t.box.y0 - text_slack &&
           y < t.box.y1 + text_slack;
}

// The dots of a cell's left column, and of its first and third rows.
constexpr uint8_t even_column = 0x47, even_rows = 0x2D;

// The cell of n over `size` pixels that holds pixel p (cell i starts at i * size / n).
int cell_of(int p, int n, int size) { return static_cast<int>((static_cast<long>(p + 1) * n + size - 1) / size - 1); }

// The character of each set of dots: one dot a point; dots in one row a dash (an underscore
// in the lowest row), in one column a bar (a colon with a gap); else by the direction along
// which they spread most (their covariance's main axis): within 20 degrees of the
// horizontal a dash, of the vertical a bar, else a slash or a backslash as they fall; a '+'
// where they spread as much across as along (crossings, a filled cell).
std::array<char, 256> ascii_symbols() {
    std::array<char, 256> table{};
    for (int bits = 0; bits < 256; ++bits) {
        int n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, rows = 0, lowest = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 2; ++x)
                if (bits & braille_bit[y][x]) {
                    ++n;
                    sx += x;
                    sy += y;
                    sxx += x * x;
                    syy += y * y;
                    sxy += x * y;
                    rows |= 1 << y;
                    lowest = y;
                }
        char& c = table[static_cast<size_t>(bits)];
        const long cxx = static_cast<long>(n) * sxx - sx * sx, cyy = static_cast<long>(n) * syy - sy * sy,
                   cxy = static_cast<long>(n) * sxy - sx * sy;
        if (n == 0) {
            c = ' ';
        } else if (n == 1) {
            c = '.';
        } else if (cyy == 0) {
            c = lowest == 3 ? '_' : '-';
        } else if (cxx == 0) {
            const int run = rows >> std::countr_zero(static_cast<unsigned>(rows));
            c = (run & (run + 1)) == 0 ? '|' : ':';
        } else {
            const double d = std::sqrt(static_cast<double>((cxx - cyy) * (cxx - cyy) + 4 * cxy * cxy));
            const double along = (cxx + cyy + d) / 2, across = (cxx + cyy - d) / 2;
            const double degrees = std::atan2(2.0 * cxy, static_cast<double>(cxx - cyy)) * 90 / 3.141592653589793;
            if (across * 3 > along)
                c = '+';
            else if (std::fabs(degrees) < 20)
                c = '-';
            else if (std::fabs(degrees) > 70)
                c = '|';
            else
                c = degrees > 0 ? '\\' : '/';  // rows grow downwards
        }
    }
    return table;
}

}  // namespace

char ascii_symbol(uint8_t dots) {
    static const std::array<char, 256> table = ascii_symbols();
    return table[dots];
}

Rect zoom_view(int view_w, int view_h, const Rect& model, int factor) {
    if (factor <= 1 || model.empty()) return {};
    const int w = view_w / factor, h = view_h / factor;
    const long mx = (static_cast<long>(model.x0) + model.x1) / 2, my = (static_cast<long>(model.y0) + model.y1) / 2;
    const int x = static_cast<int>(std::clamp<long>(mx - w / 2, 0, view_w - w));
    const int y = static_cast<int>(std::clamp<long>(my - h / 2, 0, view_h - h));
    return {x, y, x + w, y + h};
}

bool CellPicture::lay_out(const Screen& s, const CellArea& area) {
    const Mode mode = mode_;
    const Symbols symbols = area_.symbols;
    const Rect view = view_;
    const std::array<int, text_rows> line = line_;
    const int cols = cols_, rows = rows_, x0 = x0_, y0 = y0_;
    const bool fits = fits_;
    mode_ = s.mode;
    area_ = area;
    if (s.mode == Mode::text) {
        view_ = {0, 0, text_width, text_height};
        lay_out_text(s);
    } else {
        const Rect v = area.view.clipped(s.view_width(), s.view_height());
        view_ = v.empty() ? Rect{0, 0, s.view_width(), s.view_height()} : v;
        const int room_cols = area.fit_cols > 0 ? std::min(area.cols, area.fit_cols) : area.cols;
        const int room_rows = area.fit_rows > 0 ? std::min(area.rows, area.fit_rows) : area.rows;
        const Rect a = monitor_area(room_cols, room_rows, area.cell_w, area.cell_h);
        cols_ = a.x1 - a.x0;
        rows_ = a.y1 - a.y0;
        x0_ = area.cols > cols_ ? (area.cols - cols_) / 2 : 0;
        y0_ = area.rows > rows_ ? (area.rows - rows_) / 2 : 0;
        dot_edges(dot_x_, cols_ * 2, view_.x1 - view_.x0);
        dot_edges(dot_y_, rows_ * 4, view_.y1 - view_.y0);
        fits_ = true;
    }
    const bool changed = !laid_out_ || mode != mode_ || symbols != area_.symbols || view.x0 != view_.x0 ||
                         view.y0 != view_.y0 || view.x1 != view_.x1 || view.y1 != view_.y1 || line != line_ ||
                         cols != cols_ || rows != rows_ || x0 != x0_ || y0 != y0_ || fits != fits_;
    if (changed) cells_.assign(static_cast<size_t>(cols_) * static_cast<size_t>(rows_), TermCell{});
    laid_out_ = true;
    return changed;
}

// The text screen centred in its 80 columns and as many rows as the area has up to 25. Where
// it has fewer, blank rows are left out: a row of blanks on the screen's background (its most
// frequent one) that does not hold the cursor, first from the longest run of them (the lowest
// among equals), so that every row holding something is shown.
void CellPicture::lay_out_text(const Screen& s) {
    int count[16] = {};
    for (const auto& row : s.cells)
        for (const Cell& c : row) ++count[c.bg & 15];
    const int background = static_cast<int>(std::max_element(count, count + 16) - count);
    std::array<bool, text_rows> blank{};
    for (int r = 0; r < text_rows; ++r) {
        blank[r] = !(s.cursor == CursorShape::normal && s.cursor_row == r);
        for (const Cell& c : s.cells[r]) blank[r] = blank[r] && (c.bg & 15) == background && blank_glyph(c.ch);
    }
    needed_rows_ = text_rows - static_cast<int>(std::count(blank.begin(), blank.end(), true));
    fits_ = area_.cols >= text_cols && area_.rows >= needed_rows_;
    std::array<bool, text_rows> shown;
    shown.fill(true);
    for (int left_out = 0; left_out < text_rows - area_.rows && fits_; ++left_out) {
        int best_end = -1, best_length = 0;
        for (int r = 0, length = 0; r < text_rows; ++r) {
            length = blank[r] && shown[r] ? length + 1 : 0;
            if (length > 0 && length >= best_length) {
                best_end = r;
                best_length = length;
            }
        }
        shown[best_end] = false;
    }
    rows_ = 0;
    for (int r = 0; r < text_rows; ++r) line_[r] = shown[r] ? rows_++ : -1;
    cols_ = text_cols;
    if (!fits_) cols_ = rows_ = 0;
    x0_ = area_.cols > cols_ ? (area_.cols - cols_) / 2 : 0;
    y0_ = area_.rows > rows_ ? (area_.rows - rows_) / 2 : 0;
}

bool CellPicture::cursor(const Screen& s, int& col, int& row) const {
    if (s.mode != Mode::text || !fits_ || s.cursor != CursorShape::normal) return false;
    col = x0_ + s.cursor_col;
    row = y0_ + line_[s.cursor_row];
    return true;
}

const std::vector<Rect>& CellPicture::draw(const Screen& s, const Rect& r) {
    drawn_.clear();
    if (s.mode == Mode::text) {
        if (!fits_) return drawn_;
        const int c0 = r.x0 / glyph_w, c1 = (r.x1 + glyph_w - 1) / glyph_w;
        for (int row = r.y0 / glyph_h; row < (r.y1 + glyph_h - 1) / glyph_h; ++row) {
            if (line_[row] < 0) continue;
            for (int col = c0; col < c1; ++col) {
                const Cell& c = s.cells[row][col];
                cell(col, line_[row]) = {cp437_unicode[c.ch], c.fg, c.bg};
            }
            drawn_.push_back(Rect{c0, line_[row], c1, line_[row] + 1});
        }
        return drawn_;
    }
    // The cells that cover r, one more on each side where the division rounds.
    const int w = view_.x1 - view_.x0, h = view_.y1 - view_.y0;
    const Rect in = Rect{r.x0 - view_.x0, r.y0 - view_.y0, r.x1 - view_.x0, r.y1 - view_.y0}.clipped(w, h);
    if (!in.empty()) {
        const int c0 = std::max(0, in.x0 * cols_ / w - 1), c1 = std::min(cols_, in.x1 * cols_ / w + 2);
        const int r0 = std::max(0, in.y0 * rows_ / h - 1), r1 = std::min(rows_, in.y1 * rows_ / h + 2);
        draw_symbols(s, c0, r0, c1, r1);
        drawn_.push_back(Rect{c0, r0, c1, r1});
    }
    draw_texts(s);
    return drawn_;
}

// The picture's cells c0..c1, r0..r1 in dots: a dot is set where any pixel it covers is not
// the background, so no line is lost at any size and each pixel line is one dot wide; the
// pixels of the texts (in their own value, in and just around their boxes) are left to the
// texts' characters. A cell is in the colour most of its set pixels have, on the background.
// A dotted line (2 pixels on, 2 off) sets every dot it crosses where a dot is more than 2
// pixels long, and would look solid: a cell whose pixels are one thin line with gaps (about
// half the pixels of a solid one across its extent) keeps only the dots of every other dot
// column or row along it, the same ones in every cell, so that it stays dotted. An ASCII
// character, which has no dots to leave out, is chosen by all the dots the cell's pixels set.
void CellPicture::draw_symbols(const Screen& s, int c0, int r0, int c1, int r1) {
    if (c0 >= c1 || r0 >= r1) return;
    const int background = s.colour_of(0);
    const int vx = view_.x0, vy = view_.y0;
    const bool coarse_x = view_.x1 - view_.x0 > 4 * cols_, coarse_y = view_.y1 - view_.y0 > 8 * rows_;
    // The pixel columns the cells' dots read, and for each dot row of a cell row, each column's
    // pixel values ORed down the dot's rows: a dot whose columns OR to 0 holds only value 0,
    // the background, and is skipped. The others' pixels are read eight at a time, and eight
    // of one value away from the texts counted at once.
    const int px0 = vx + dot_x_[static_cast<size_t>(c0) * 2];
    const int px1 =
        std::max(vx + dot_x_[static_cast<size_t>(c1) * 2], vx + dot_x_[static_cast<size_t>(c1) * 2 - 1] + 1);
    std::array<std::array<uint8_t, max_width + 8>, 4> column_or;
    for (int r = r0; r < r1; ++r) {
        const int cy0 = vy + dot_y_[static_cast<size_t>(r) * 4], cy1 = vy + dot_y_[static_cast<size_t>(r) * 4 + 4];
        for (int dy = 0; dy < 4; ++dy) {
            const size_t by = static_cast<size_t>(r) * 4 + static_cast<size_t>(dy);
            const int y0 = vy + dot_y_[by], y1 = std::max(vy + dot_y_[by + 1], y0 + 1);
            or_down(&s.pixels[static_cast<size_t>(y0) * static_cast<size_t>(s.width) + static_cast<size_t>(px0)],
                    s.width, y1 - y0, px1 - px0, column_or[static_cast<size_t>(dy)].data());
        }
        for (int c = c0; c < c1; ++c) {
            // The dots that hold more than value 0.
            uint8_t occupied = 0;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const size_t bx = static_cast<size_t>(c) * 2 + static_cast<size_t>(dx);
                    const int x0 = vx + dot_x_[bx], x1 = std::max(vx + dot_x_[bx + 1], x0 + 1);
                    const uint8_t* ors = column_or[static_cast<size_t>(dy)].data();
                    for (int x8 = x0 - px0; x8 < x1 - px0 && !(occupied & braille_bit[dy][dx]); x8 += 8)
                        if (eight_bytes(ors, column_or[0].size(), static_cast<size_t>(x8), std::min(8, x1 - px0 - x8)))
                            occupied |= braille_bit[dy][dx];
                }
            if (!occupied) {
                cell(c, r) = {U' ', static_cast<uint8_t>(background), static_cast<uint8_t>(background)};
                continue;
            }
            const int cx0 = vx + dot_x_[static_cast<size_t>(c) * 2], cx1 = vx + dot_x_[static_cast<size_t>(c) * 2 + 2];
            const Rect box{cx0, cy0, std::max(cx1, cx0 + 1), std::max(cy1, cy0 + 1)};
            const TextRun* texts[max_text_runs];
            int text_count = 0;
            for (int i = 0; i < s.text_count; ++i) {
                const Rect& b = s.texts[static_cast<size_t>(i)].box;
                if (b.x0 - text_slack < box.x1 && box.x0 < b.x1 + text_slack && b.y0 - text_slack < box.y1 &&
                    box.y0 < b.y1 + text_slack)
                    texts[text_count++] = &s.texts[static_cast<size_t>(i)];
            }
            int count[16] = {}, total = 0;
            unsigned seen = 0;  // the colours counted
            int min_x = box.x1, max_x = -1, min_y = box.y1, max_y = -1;
            uint8_t bits = 0;
            // n pixels of `colour` from x0 to x1 in row y, of the dot `bit`.
            const auto take = [&](int colour, int n, int x0, int x1, int y, uint8_t bit) {
                count[colour] += n;
                seen |= 1u << colour;
                total += n;
                min_x = std::min(min_x, x0);
                max_x = std::max(max_x, x1);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
                bits |= bit;
            };
            for (int dy = 0; dy < 4; ++dy) {
                const size_t by = static_cast<size_t>(r) * 4 + static_cast<size_t>(dy);
                const int y0 = vy + dot_y_[by], y1 = std::max(vy + dot_y_[by + 1], y0 + 1);
                for (int dx = 0; dx < 2; ++dx) {
                    if (!(occupied & braille_bit[dy][dx])) continue;
                    const size_t bx = static_cast<size_t>(c) * 2 + static_cast<size_t>(dx);
                    const int x0 = vx + dot_x_[bx], x1 = std::max(vx + dot_x_[bx + 1], x0 + 1);
                    for (int y = y0; y < y1; ++y) {
                        const size_t line = static_cast<size_t>(y) * static_cast<size_t>(s.width);
                        const uint8_t* row = &s.pixels[line];
                        for (int x8 = x0; x8 < x1; x8 += 8) {
                            const uint64_t eight = eight_bytes(s.pixels.data(), s.pixels.size(),
                                                               line + static_cast<size_t>(x8), std::min(8, x1 - x8));
                            uint64_t set = nonzero(eight);
                            if (!set) continue;
                            // Pixels of one value away from every text, counted at once.
                            const uint8_t value = row[x8 + first_of(set)];
                            if (text_count == 0 && !(nonzero(eight ^ (value * each_byte)) & set)) {
                                const int colour = s.colour_of(value);
                                if (colour == background) continue;
                                take(colour, count_of(set), x8 + first_of(set), x8 + last_of(set), y,
                                     braille_bit[dy][dx]);
                                continue;
                            }
                            for (; set; set &= set - 1) {
                                const int x = x8 + byte_of(set);
                                const int colour = s.colour_of(row[x]);
                                if (colour == background) continue;
                                bool text = false;
                                for (int i = 0; i < text_count && !text; ++i)
                                    text = text_pixel(*texts[i], x, y, row[x]);
                                if (!text) take(colour, 1, x, x, y, braille_bit[dy][dx]);
                            }
                        }
                    }
                }
            }
            // The colour most pixels have, the lowest of equals.
            int most = seen ? std::countr_zero(seen) : 0;
            for (unsigned more = seen & (seen - 1); more; more &= more - 1)
                if (count[std::countr_zero(more)] > count[most]) most = std::countr_zero(more);
            const uint8_t solid = bits;
            const int across = max_x - min_x + 1, down = max_y - min_y + 1, extent = std::max(across, down);
            if (total > 0 && extent >= 4 && total * 4 <= extent * 3) {
                const bool along_x = across >= down;
                const uint8_t kept = bits & (along_x ? even_column : even_rows);
                if ((along_x ? coarse_x : coarse_y) && kept) bits = kept;
            }
            const char32_t ch = bits == 0                           ? U' '
                                : area_.symbols == Symbols::braille ? U'\u2800' + bits
                                                                    : static_cast<char32_t>(ascii_symbol(solid));
            cell(c, r) = {ch, static_cast<uint8_t>(bits ? most : background), static_cast<uint8_t>(background)};
        }
    }
}

// The picture's texts in characters over the dots, which cannot spell them at this size: each
// on the cell row of its middle, centred on its middle, in its colour on the background; a
// text whose middle is outside the view is not shown. Its blanks leave the dots under them, as
// the text leaves the lines between its strokes.
void CellPicture::draw_texts(const Screen& s) {
    const int background = s.colour_of(0);
    const int w = view_.x1 - view_.x0, h = view_.y1 - view_.y0;
    for (int i = 0; i < s.text_count; ++i) {
        const TextRun& run = s.texts[static_cast<size_t>(i)];
        const int length = std::min(static_cast<int>(std::strlen(run.text)), cols_);
        const int my = (run.box.y0 + run.box.y1) / 2 - view_.y0, mx = (run.box.x0 + run.box.x1) / 2 - view_.x0;
        if (length == 0 || my < 0 || my >= h || mx < 0 || mx >= w) continue;
        const int row = cell_of(my, rows_, h);
        const int col = std::clamp(cell_of(mx, cols_, w) - length / 2, 0, cols_ - length);
        for (int k = 0; k < length; ++k) {
            const auto ch = static_cast<unsigned char>(run.text[k]);
            if (!blank_glyph(ch))
                cell(col + k, row) = {cp437_unicode[ch], static_cast<uint8_t>(s.colour_of(run.value)),
                                      static_cast<uint8_t>(background)};
        }
        drawn_.push_back(Rect{col, row, col + length, row + 1});
    }
}

}  // namespace dravenok
