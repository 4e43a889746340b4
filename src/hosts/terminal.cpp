// The terminal host: the text screen in the terminal's character cells through ncursesw, the
// graphics picture in braille dots, two by four a cell (or in true pixels through libchafa,
// sixels or kitty graphics, where the terminal answers that it shows them and
// DRAVENOK_TERMINAL_PIXELS=1 asks for it), and the terminal's keys turned into the PC's key
// values; Ctrl+C, Ctrl+\ and Ctrl+Z are signals. The terminal is given back as it was found on
// every way out: close, a fatal signal, and a stop (taken over again on continue).
// F2 shows the numbers' panel at the right where there is room beside the screen; the program
// never sees that key.
#define NCURSES_WIDECHAR 1
#include <chafa.h>
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/fonts.h"
#include "pc/runtime.h"
#include "pc/trace.h"
#include "hosts/host.h"
#include "keys/keymap.h"
#include "numbers/panel.h"
#include "pictures/render.h"
#include "keys/terminal_keys.h"

namespace dravenok {
namespace {

// What giving the terminal back needs, made ready before the terminal is taken over, so that
// the signal handlers may give it back too: they may only write these bytes and set the saved
// terminal modes back.
struct Rescue {
    char reset[256];  // scrolling region, attributes, cursor, keypad and alternate screen as they were
    size_t reset_size = 0;
    char shape_reset[32];  // the terminal's own cursor shape
    size_t shape_reset_size = 0;
    termios modes{};  // the terminal's modes as found
    int wake = -1;    // write end of the pipe that wakes the key wait
    volatile sig_atomic_t active = 0;  // the terminal is ours
    volatile sig_atomic_t shaped = 0;  // the cursor's shape has been changed
    volatile sig_atomic_t resized = 0;
    volatile sig_atomic_t continued = 0;
};
Rescue rescue;

// Where the screen is shown among the terminal's cells.
struct Layout {
    Mode mode = Mode::text;
    int width = 0, height = 0;  // the screen's view in pixels
    int x0 = 0, y0 = 0;         // top left cell
    int cols = 0, rows = 0;     // cells it covers
    bool fits = true;           // false: the text screen does not fit, one line says so
    int needed_rows = text_rows;  // text: the rows that hold something
    // Text: the terminal row (from y0) of each of the screen's rows, -1 for a blank one left out.
    std::array<int, text_rows> line{};
    // Graphics: the first pixel column of each dot column, the first pixel row of each dot row
    // (one more entry for the end).
    std::vector<int> dot_x, dot_y;
    bool operator==(const Layout&) const = default;
};

enum class Pixels { none, sixels, kitty };

// The most cells the layout takes on trust: a terminal that claims more shows the program in
// this much of it (ncurses keeps three copies of every cell).
constexpr int max_cols = 1000, max_rows = 500;
// The pixels' picture is at most this large, whatever cell size the terminal claims.
constexpr int max_pixel_width = 2560, max_pixel_height = 1920;

struct Terminal {
    SCREEN* screen = nullptr;
    int wake_read = -1;
    struct sigaction old_winch {}, old_tstp {}, old_cont {};
    int colours = 0;  // terminal colours in use: 16, 8 (bright as bold) or 0
    TerminalKeys keys;
    unsigned char input[4096];  // bytes read from the terminal, not yet decoded
    size_t input_size = 0, input_next = 0;
    long input_deadline = 0;  // ms: when the bytes of an open sequence have stopped coming
    std::deque<int> pending;  // values of a key not yet delivered
    std::string shape;        // sets the underline cursor
    int cell_w = 10, cell_h = 20;  // a cell's pixels, where the terminal does not say
    bool capped = false;  // the terminal's size has been capped, and said
    int all_rows = 0;     // the terminal's rows, drawn in or not: the reset's
    bool panel = false;  // F2's panel of numbers is asked for
    bool want_pixels = false;  // DRAVENOK_TERMINAL_PIXELS=1
    Pixels pixels = Pixels::none;
    bool unicode = true;  // braille; else ASCII
    ChafaTermInfo* term_info = nullptr;
    Screen* shown = nullptr;  // the screen last shown, drawn once no key is waiting
    Mode shown_mode = Mode::text;
    Rect dirty;  // what changed since it was last drawn
    Layout layout;
    bool redraw = true;  // everything, not only the dirty rectangle
    ChafaCanvas* pixel_canvas = nullptr;  // the picture in pixels, for the current layout
    std::vector<uint8_t> picture;         // what chafa is given of it
};
Terminal term;

bool valid(const char* cap) { return cap && cap != reinterpret_cast<const char*>(-1); }

// ---- Giving the terminal back (async-signal-safe) ----

void write_all(const char* p, size_t n) { dravenok::write_all(STDOUT_FILENO, p, n); }

// The one place every way out passes through: close, a fatal signal, a stop. Undoes all that
// the host and ncurses set, whatever ncurses believes. Within the last writes' time: a
// terminal whose output is not read (a stalled link, a stopped client) gets what fits, and its
// modes back all the same.
void give_back() {
    if (!rescue.active) return;
    rescue.active = 0;
    if (rescue.shaped) write_last(STDOUT_FILENO, rescue.shape_reset, rescue.shape_reset_size);
    rescue.shaped = 0;
    write_last(STDOUT_FILENO, rescue.reset, rescue.reset_size);
    tcsetattr(STDOUT_FILENO, TCSANOW, &rescue.modes);
}

void wake_key_wait() {
    const int saved = errno;
    const char byte = 0;
    const ssize_t written = write(rescue.wake, &byte, 1);  // a full pipe wakes the wait just as well
    (void)written;
    errno = saved;
}

void on_resize(int) {
    rescue.resized = 1;
    wake_key_wait();
}

void on_continue(int) {
    rescue.continued = 1;
    wake_key_wait();
}

// Stops with the terminal given back. Where the stop is discarded (an orphaned process
// group) the program goes on at once, and in both cases the key wait takes over again.
void on_stop(int sig) {
    const int saved = errno;
    start_last_writes();
    give_back();
    struct sigaction stop {}, mine {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(sig, &stop, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    sigaction(sig, &mine, nullptr);
    rescue.continued = 1;
    wake_key_wait();
    errno = saved;
}

// Precomputed with tputs, so that padding is expanded once, here.
char* sink = nullptr;
size_t* sink_size = nullptr;
size_t sink_capacity = 0;
int put_into_sink(int c) {
    if (*sink_size < sink_capacity) sink[(*sink_size)++] = static_cast<char>(c);
    return c;
}
void precompute(char* buffer, size_t capacity, size_t& size, const char* prefix,
                std::initializer_list<const char*> caps) {
    sink = buffer;
    sink_size = &size;
    sink_capacity = capacity;
    size = 0;
    for (const char* p = prefix; *p; ++p) put_into_sink(*p);
    for (const char* s : caps)
        if (valid(s)) tputs(s, 1, put_into_sink);
}

// A capability with two numbers, or nothing where the terminal has none.
std::string with_numbers(const char* name, int a, int b) {
    const char* cap = tigetstr(name);
    const char* s = valid(cap) ? tiparm(cap, a, b) : nullptr;
    return s ? s : "";
}

// The reset for the terminal's rows (all of them, not only those drawn in): the
// attributes and colours, the scrolling region over the whole terminal (ncurses sets one, and
// a terminal keeps it after the alternate screen), the cursor at the bottom left (where the
// shell goes on where there is no alternate screen), shown, the keypad mode and the alternate
// screen left. An image cut short by a signal is ended first, so that the rest is not taken as
// its data. Signals wait meanwhile: their handlers write it.
void prepare_reset() {
    const int rows = std::max(term.all_rows, 1);
    const std::string region = with_numbers("csr", 0, rows - 1), bottom = with_numbers("cup", rows - 1, 0);
    const char* end_image = term.pixels == Pixels::none    ? ""
                            : term.pixels == Pixels::kitty ? "\033\\\033_Ga=d\033\\"
                                                           : "\033\\";
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    precompute(rescue.reset, sizeof rescue.reset, rescue.reset_size, end_image,
               {tigetstr("sgr0"), tigetstr("op"), region.c_str(), bottom.c_str(), tigetstr("cnorm"),
                tigetstr("rmkx"), tigetstr("rmcup")});
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// ---- Colours ----

// The terminal's colour for each of the PC's eight base colours.
constexpr short base_colours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short terminal_colour(int c) {
    return static_cast<short>(base_colours[c & 7] + (term.colours == 16 ? c & 8 : 0));
}

// One pair for every foreground and background that differ; a cell in one colour is a blank.
short pair_of(int fg, int bg) {
    const int n = term.colours;
    return static_cast<short>(1 + fg * (n - 1) + (bg < fg ? bg : bg - 1));
}

void start_colours() {
    term.colours = 0;
    if (!has_colors() || start_color() == ERR) return;
    use_default_colors();  // the cells around the screen keep the terminal's own colours
    if (COLORS >= 16 && COLOR_PAIRS > 16 * 15)
        term.colours = 16;
    else if (COLORS >= 8 && COLOR_PAIRS > 8 * 7)
        term.colours = 8;
    for (int fg = 0; fg < term.colours; ++fg)
        for (int bg = 0; bg < term.colours; ++bg)
            if (fg != bg) init_pair(pair_of(fg, bg), terminal_colour(fg), terminal_colour(bg));
}

// A cell in the PC's colours 0-15: bright foregrounds bold where the terminal has only eight
// colours (so a bright text on its own dark colour shows as a blank there), reverse video for
// a background where it has none.
void put_cell(int y, int x, char32_t ch, int fg, int bg) {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (term.colours == 0) {
        if (fg & 8) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
    } else {
        if (term.colours == 8) {
            if (fg & 8) attrs |= A_BOLD;
            fg &= 7;
            bg &= 7;
        }
        if (fg == bg) {
            ch = U' ';
            fg = bg == 0 ? 7 : 0;
        }
        pair = pair_of(fg, bg);
    }
    const wchar_t text[2] = {static_cast<wchar_t>(ch), 0};
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    mvadd_wch(y, x, &cell);
}

// ---- Layout ----

// The terminal's size, capped at max_cols x max_rows (said once), and its cell's pixels where
// it gives a size that makes a cell of at least one pixel (others are not meant); the reset
// made for all its rows.
void read_size() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
        term.all_rows = LINES;
        prepare_reset();
        return;
    }
    const int cols = std::min<int>(ws.ws_col, max_cols), rows = std::min<int>(ws.ws_row, max_rows);
    if ((cols < ws.ws_col || rows < ws.ws_row) && !term.capped) {
        report("dravenok: the terminal has %dx%d cells; it was drawn in the top left %dx%d of them", ws.ws_col,
               ws.ws_row, cols, rows);
        term.capped = true;
    }
    resize_term(rows, cols);
    term.all_rows = ws.ws_row;
    prepare_reset();
    const int cell_w = ws.ws_xpixel / ws.ws_col, cell_h = ws.ws_ypixel / ws.ws_row;
    if (cell_w >= 1 && cell_h >= 1) {
        term.cell_w = cell_w;
        term.cell_h = cell_h;
    }
}

// The panel's columns with the blank before it, and the terminal's width that leaves the text
// screen its 80 columns beside them.
constexpr int panel_room = panel_columns + 2;
constexpr int panel_min_cols = text_cols + panel_room;

// The columns the screen may take: all but the panel's when it is shown.
int screen_cols() { return term.panel && COLS >= panel_min_cols ? COLS - panel_room : COLS; }

// The panel at the right edge, or where there is no room the one line that says what it needs.
void draw_panel() {
    if (COLS < panel_min_cols) {
        char text[96];
        std::snprintf(text, sizeof text, "The numbers need %d columns (this terminal has %d); F2 hides this", panel_min_cols,
                      COLS);
        attrset(A_REVERSE);
        mvaddnstr(LINES - 1, 0, text, COLS);
        attrset(A_NORMAL);
        return;
    }
    const int x = COLS - panel_columns;
    // (term.h's macros take the name lines.)
    const std::vector<std::string> text = numbers_panel_lines();
    for (int row = 0; row < LINES; ++row) {
        mvhline(row, x - 1, ' ', panel_room - 1);
        if (row < static_cast<int>(text.size())) mvaddnstr(row, x, text[static_cast<size_t>(row)].c_str(), panel_columns);
    }
}

// A cell that shows nothing but its background: its character has no pixel in the font.
bool blank_glyph(uint8_t ch) {
    for (const unsigned char bits : font8x16[ch])
        if (bits) return false;
    return true;
}

// The text screen centred in its 80 columns and as many rows as the terminal has up to 25.
// Where it has fewer, blank rows are left out: a row of blanks on the screen's background
// (its most frequent one) that does not hold the cursor, first from the longest run of them
// (the lowest among equals), so that every row holding something is shown.
void lay_out_text(const Screen& s, Layout& l) {
    int count[16] = {};
    for (const auto& row : s.cells)
        for (const Cell& c : row) ++count[c.bg & 15];
    const int background = static_cast<int>(std::max_element(count, count + 16) - count);
    std::array<bool, text_rows> blank{};
    for (int r = 0; r < text_rows; ++r) {
        blank[r] = !(s.cursor == CursorShape::normal && s.cursor_row == r);
        for (const Cell& c : s.cells[r]) blank[r] = blank[r] && (c.bg & 15) == background && blank_glyph(c.ch);
    }
    l.needed_rows = text_rows - static_cast<int>(std::count(blank.begin(), blank.end(), true));
    l.cols = text_cols;
    l.fits = screen_cols() >= text_cols && LINES >= l.needed_rows;
    std::array<bool, text_rows> shown;
    shown.fill(true);
    for (int left_out = 0; left_out < text_rows - LINES && l.fits; ++left_out) {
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
    l.rows = 0;
    for (int r = 0; r < text_rows; ++r) l.line[r] = shown[r] ? l.rows++ : -1;
}

// The dots' pixel edges: dot i of n over `size` pixels starts at i * size / n, and covers one
// pixel at least (where dots are finer than pixels, a pixel is several dots).
std::vector<int> dot_edges(int n, int size) {
    std::vector<int> edges(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) edges[static_cast<size_t>(i)] = static_cast<int>(static_cast<long>(i) * size / n);
    return edges;
}

// The text screen as above; the picture as large as fits in the shape of the PC's 4:3
// monitor (a row less for pixels, so that the terminal never scrolls under them).
Layout lay_out(const Screen& s) {
    const int cols = screen_cols();
    Layout l;
    l.mode = s.mode;
    l.width = s.view_width();
    l.height = s.view_height();
    if (s.mode == Mode::text) {
        lay_out_text(s, l);
    } else {
        int room = term.pixels == Pixels::none ? LINES : LINES - 1;
        int across = cols;
        if (term.pixels != Pixels::none) {
            room = std::min(room, max_pixel_height / term.cell_h);
            across = std::min(across, max_pixel_width / term.cell_w);
        }
        l.rows = std::max(room, 1);
        l.cols = static_cast<int>((static_cast<long>(l.rows) * term.cell_h * 4 + term.cell_w * 3 / 2) /
                                  (static_cast<long>(term.cell_w) * 3));
        if (l.cols > across) {
            l.cols = across;
            l.rows = static_cast<int>((static_cast<long>(across) * term.cell_w * 3 + term.cell_h * 2) /
                                      (static_cast<long>(term.cell_h) * 4));
        }
        l.cols = std::clamp(l.cols, 1, std::max(cols, 1));
        l.rows = std::clamp(l.rows, 1, std::max(LINES, 1));
        if (term.pixels == Pixels::none) {
            l.dot_x = dot_edges(l.cols * 2, l.width);
            l.dot_y = dot_edges(l.rows * 4, l.height);
        }
    }
    l.x0 = cols > l.cols ? (cols - l.cols) / 2 : 0;
    l.y0 = LINES > l.rows ? (LINES - l.rows) / 2 : 0;
    return l;
}

// ---- Drawing ----

// The one message, its words wrapped to the terminal's width and centred (readable down to
// 20x5); a word wider than the terminal is cut.
void draw_too_small() {
    char text[160];
    std::snprintf(text, sizeof text, "dravenok needs a terminal of at least %dx%d; this one is %dx%d. Esc quits.",
                  text_cols, term.layout.needed_rows, COLS, LINES);
    std::vector<std::string> wrapped(1);
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, ' ');
        const std::string word(p, end ? end : p + std::strlen(p));
        p += word.size() + (end ? 1 : 0);
        std::string& line = wrapped.back();
        if (line.empty())
            line = word;
        else if (static_cast<int>(line.size() + 1 + word.size()) <= COLS)
            line += " " + word;
        else
            wrapped.push_back(word);
    }
    const int rows = static_cast<int>(wrapped.size());
    const int top = LINES > rows ? (LINES - rows) / 2 : 0;
    for (int i = 0; i < rows && top + i < LINES; ++i) {
        const int length = static_cast<int>(wrapped[static_cast<size_t>(i)].size());
        mvaddnstr(top + i, COLS > length ? (COLS - length) / 2 : 0, wrapped[static_cast<size_t>(i)].c_str(), COLS);
    }
}

void draw_text(const Screen& s, const Rect& r) {
    const Layout& l = term.layout;
    for (int row = r.y0 / glyph_h; row < (r.y1 + glyph_h - 1) / glyph_h; ++row) {
        if (l.line[row] < 0) continue;
        for (int col = r.x0 / glyph_w; col < (r.x1 + glyph_w - 1) / glyph_w; ++col) {
            const Cell& c = s.cells[row][col];
            put_cell(l.y0 + l.line[row], l.x0 + col, cp437_unicode[c.ch], c.fg, c.bg);
        }
    }
}

// The braille dot's bit by its row and column in the cell (U+2800 plus the bits).
constexpr uint8_t braille_bit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Where there is no braille: a character for the cell's quarters that hold a dot (bit 1 top
// left, 2 top right, 4 bottom left, 8 bottom right).
constexpr char ascii_quarters[17] = " ''-.|/#.\\|#_###";

// The cell's character for its dots.
char32_t dots_character(uint8_t bits) {
    if (bits == 0) return U' ';
    if (term.unicode) return U'\u2800' + bits;
    const int quarters = ((bits & 0x03) ? 1 : 0) | ((bits & 0x18) ? 2 : 0) | ((bits & 0x44) ? 4 : 0) |
                         ((bits & 0xA0) ? 8 : 0);
    return static_cast<char32_t>(ascii_quarters[quarters]);
}

// How far a text's strokes may reach past its box (which ends at the pen's advance).
constexpr int text_slack = 2;

// Whether the pixel at x, y in value v is one of a text's.
bool text_pixel(const TextRun& t, int x, int y, uint8_t v) {
    return t.value == v && x >= t.box.x0 - text_slack && x < t.box.x1 + text_slack && y >= t.box.y0 - text_slack &&
           y < t.box.y1 + text_slack;
}

// The dots of a cell's left column, and of its first and third rows.
constexpr uint8_t even_column = 0x47, even_rows = 0x2D;

// The picture's cells c0..c1, r0..r1 in braille: a dot is set where any pixel it covers is
// not the background, so no line is lost at any size and each pixel line is one dot wide;
// the pixels of the texts (in their own value, in and just around their boxes) are left to
// the texts' characters. A cell is in the colour most of its set pixels have, on the background.
// A dotted line (2 pixels on, 2 off) sets every dot it crosses where a dot is more than 2
// pixels long, and would look solid: a cell whose pixels are one thin line with gaps (about
// half the pixels of a solid one across its extent) keeps only the dots of every other dot
// column or row along it, the same ones in every cell, so that it stays dotted.
void draw_symbols(const Screen& s, int c0, int r0, int c1, int r1, int background) {
    const Layout& l = term.layout;
    const bool coarse_x = l.width > 4 * l.cols, coarse_y = l.height > 8 * l.rows;
    for (int r = r0; r < r1; ++r) {
        const int cy0 = l.dot_y[static_cast<size_t>(r) * 4], cy1 = l.dot_y[static_cast<size_t>(r) * 4 + 4];
        for (int c = c0; c < c1; ++c) {
            const int cx0 = l.dot_x[static_cast<size_t>(c) * 2], cx1 = l.dot_x[static_cast<size_t>(c) * 2 + 2];
            const Rect cell{cx0, cy0, std::max(cx1, cx0 + 1), std::max(cy1, cy0 + 1)};
            const TextRun* texts[max_text_runs];
            int text_count = 0;
            for (int i = 0; i < s.text_count; ++i) {
                const Rect& b = s.texts[static_cast<size_t>(i)].box;
                if (b.x0 - text_slack < cell.x1 && cell.x0 < b.x1 + text_slack && b.y0 - text_slack < cell.y1 &&
                    cell.y0 < b.y1 + text_slack)
                    texts[text_count++] = &s.texts[static_cast<size_t>(i)];
            }
            int count[16] = {}, total = 0;
            int min_x = cell.x1, max_x = -1, min_y = cell.y1, max_y = -1;
            uint8_t bits = 0;
            for (int dy = 0; dy < 4; ++dy) {
                const size_t by = static_cast<size_t>(r) * 4 + static_cast<size_t>(dy);
                const int y0 = l.dot_y[by], y1 = std::max(l.dot_y[by + 1], y0 + 1);
                for (int dx = 0; dx < 2; ++dx) {
                    const size_t bx = static_cast<size_t>(c) * 2 + static_cast<size_t>(dx);
                    const int x0 = l.dot_x[bx], x1 = std::max(l.dot_x[bx + 1], x0 + 1);
                    for (int y = y0; y < y1; ++y) {
                        const uint8_t* row = &s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width)];
                        for (int x = x0; x < x1; ++x) {
                            const int colour = s.colour_of(row[x]);
                            if (colour == background) continue;
                            bool text = false;
                            for (int i = 0; i < text_count && !text; ++i) text = text_pixel(*texts[i], x, y, row[x]);
                            if (text) continue;
                            ++count[colour];
                            ++total;
                            min_x = std::min(min_x, x);
                            max_x = std::max(max_x, x);
                            min_y = std::min(min_y, y);
                            max_y = std::max(max_y, y);
                            bits |= braille_bit[dy][dx];
                        }
                    }
                }
            }
            const int across = max_x - min_x + 1, down = max_y - min_y + 1, extent = std::max(across, down);
            if (total > 0 && extent >= 4 && total * 4 <= extent * 3) {
                const bool along_x = across >= down;
                const uint8_t kept = bits & (along_x ? even_column : even_rows);
                if ((along_x ? coarse_x : coarse_y) && kept) bits = kept;
            }
            const int colour = static_cast<int>(std::max_element(count, count + 16) - count);
            put_cell(l.y0 + r, l.x0 + c, dots_character(bits), bits ? colour : background, background);
        }
    }
}

void drop_pixel_canvas() {
    if (term.pixel_canvas) chafa_canvas_unref(term.pixel_canvas);
    term.pixel_canvas = nullptr;
}

// The whole picture as one image at the picture's first cell, written past ncurses once it
// has brought the cells up to date; the cursor goes back where ncurses believes it is. The
// canvas lasts as long as the layout.
void draw_pixels(const Screen& s) {
    const Layout& l = term.layout;
    if (!term.pixel_canvas) {
        ChafaCanvasConfig* config = chafa_canvas_config_new();
        chafa_canvas_config_set_pixel_mode(
            config, term.pixels == Pixels::kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_SIXELS);
        chafa_canvas_config_set_geometry(config, l.cols, l.rows);
        chafa_canvas_config_set_cell_geometry(config, term.cell_w, term.cell_h);
        term.pixel_canvas = chafa_canvas_new(config);
        chafa_canvas_config_unref(config);
    }
    term.picture.resize(static_cast<size_t>(l.width) * l.height * 3);
    std::array<uint8_t, max_width> colours;
    for (int y = 0; y < l.height; ++y) {
        render_colours(s, Rect{0, y, l.width, y + 1}, colours.data(), l.width);
        uint8_t* out = &term.picture[static_cast<size_t>(y) * l.width * 3];
        for (int x = 0; x < l.width; ++x, out += 3) {
            const uint32_t colour = pc_colours[colours[static_cast<size_t>(x)]];
            out[0] = static_cast<uint8_t>(colour >> 16);
            out[1] = static_cast<uint8_t>(colour >> 8);
            out[2] = static_cast<uint8_t>(colour);
        }
    }
    chafa_canvas_draw_all_pixels(term.pixel_canvas, CHAFA_PIXEL_RGB8, term.picture.data(), l.width, l.height,
                                 l.width * 3);
    GString* image = chafa_canvas_print(term.pixel_canvas, term.term_info);
    std::string out;
    if (term.pixels == Pixels::kitty) out += "\033_Ga=d\033\\";  // the previous picture
    out += tiparm(tigetstr("cup"), l.y0, l.x0);
    out.append(image->str, image->len);
    out += tiparm(tigetstr("cup"), getcury(curscr), getcurx(curscr));
    write_all(out.data(), out.size());
    g_string_free(image, TRUE);
}

// The picture's texts in characters over the symbols, which cannot spell them at this size:
// each on the cell row of its middle, centred on its middle, in its colour on the background.
// The cell of n over `size` pixels that holds pixel p (cell i starts at i * size / n).
int cell_of(int p, int n, int size) {
    return static_cast<int>((static_cast<long>(p + 1) * n + size - 1) / size - 1);
}

// Its blanks leave the symbols under them, as the text leaves the lines between its strokes.
void draw_texts(const Screen& s) {
    const Layout& l = term.layout;
    const int background = s.colour_of(0);
    for (int i = 0; i < s.text_count; ++i) {
        const TextRun& run = s.texts[static_cast<size_t>(i)];
        const int length = std::min(static_cast<int>(std::strlen(run.text)), l.cols);
        const int row = cell_of((run.box.y0 + run.box.y1) / 2, l.rows, l.height);
        const int middle = cell_of((run.box.x0 + run.box.x1) / 2, l.cols, l.width);
        if (length == 0 || row < 0 || row >= l.rows) continue;
        const int col = std::clamp(middle - length / 2, 0, l.cols - length);
        for (int k = 0; k < length; ++k) {
            const auto ch = static_cast<unsigned char>(run.text[k]);
            if (!blank_glyph(ch))
                put_cell(l.y0 + row, l.x0 + col + k, cp437_unicode[ch], s.colour_of(run.value), background);
        }
    }
}

void draw_graphics(const Screen& s, const Rect& r) {
    const Layout& l = term.layout;
    if (term.pixels != Pixels::none) return;  // sent after the refresh
    // The cells that cover r, one more on each side where the division rounds.
    const int c0 = std::max(0, r.x0 * l.cols / l.width - 1), c1 = std::min(l.cols, r.x1 * l.cols / l.width + 2);
    const int r0 = std::max(0, r.y0 * l.rows / l.height - 1), r1 = std::min(l.rows, r.y1 * l.rows / l.height + 2);
    draw_symbols(s, c0, r0, c1, r1, s.colour_of(0));
    draw_texts(s);
}

// Returns whether the cursor is shown.
bool place_cursor(const Screen& s) {
    const Layout& l = term.layout;
    const bool visible = s.mode == Mode::text && l.fits && s.cursor == CursorShape::normal;
    if (visible) move(l.y0 + l.line[s.cursor_row], l.x0 + s.cursor_col);
    curs_set(visible ? 1 : 0);
    return visible;
}

// The underline once the cursor is first shown, after what ncurses wrote (it knows no shapes).
void shape_cursor() {
    if (rescue.shaped || term.shape.empty()) return;
    write_all(term.shape.data(), term.shape.size());
    rescue.shaped = 1;
}

// Brings the terminal up to date with `r` of `s`, or with all of it after a change of layout
// (the mode, the terminal's size, the text screen's blank rows) and after a stop.
void draw(Screen& s, Rect r) {
    const Layout l = lay_out(s);
    if (term.redraw || !(l == term.layout)) {
        term.layout = l;
        drop_pixel_canvas();
        r = {0, 0, l.width, l.height};
        erase();
        clearok(curscr, TRUE);  // nothing left of a picture that ncurses did not draw
        term.redraw = false;
    }
    const bool any = !r.empty();
    if (s.mode == Mode::text) {
        if (!term.layout.fits)
            draw_too_small();
        else if (any)
            draw_text(s, r);
    } else if (any) {
        draw_graphics(s, r);
    }
    if (term.panel) draw_panel();
    const bool cursor = place_cursor(s);
    refresh();
    if (cursor) shape_cursor();
    if (s.mode == Mode::graphics && term.pixels != Pixels::none && any) draw_pixels(s);
}

// ---- Keys ----

void deliver(const KeyValues& values) {
    if (values.count == 2 && values.value[0] == 0 && values.value[1] == scan_code(Key::f2, Modifiers{})) {
        term.panel = !term.panel;
        term.redraw = true;
        return;
    }
    for (int i = 0; i < values.count; ++i) term.pending.push_back(values.value[i]);
}

// ---- Taking the terminal over ----

// After a stop: ncurses leaves the terminal it no longer has, then sets it all up again. It
// leaves from an alternate screen entered for it, so that its leaving puts the cursor back
// where the shell left it, not where the program started.
void take_over_again() {
    rescue.continued = 0;
    char enter[64];
    size_t enter_size;
    precompute(enter, sizeof enter, enter_size, "", {tigetstr("smcup")});
    write_all(enter, enter_size);
    endwin();
    rescue.active = 1;
    read_size();
    term.redraw = true;
}

void catch_signal(int sig, void (*handler)(int), struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, old);
}

// How long the terminal has to answer what it shows: a remote one's round trip, and nothing
// more where it never answers.
constexpr int pixel_answer_ms = 300;

// Where the terminal's reply that starts at `from` in `got` ends, just past `final`; npos
// while its end has not come.
size_t reply_end(const std::string& got, size_t from, const char* final) {
    const size_t end = got.find(final, from);
    return end == std::string::npos ? end : end + std::strlen(final);
}

// What the terminal itself answers it shows, asked with the kitty graphics query and the
// primary device attributes (DA1, which every terminal answers, last): kitty where the query
// is answered OK, sixels where DA1 lists 4, else none; unknown without DA1's answer within
// pixel_answer_ms. Bytes around the answers are keys typed meanwhile, kept for the decoder.
enum class Answer { unknown, none, sixels, kitty };
Answer ask_terminal() {
    const char query[] = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\\033[c";
    write_all(query, sizeof query - 1);
    std::string got;
    const long long deadline = monotonic_ms() + pixel_answer_ms;
    size_t da1 = std::string::npos;
    while (da1 == std::string::npos) {
        const long long left = deadline - monotonic_ms();
        pollfd in = {STDIN_FILENO, POLLIN, 0};
        if (left <= 0 || poll(&in, 1, static_cast<int>(left)) <= 0 || !(in.revents & POLLIN)) break;
        char chunk[256];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<size_t>(n));
        da1 = got.find("\033[?");
        if (da1 != std::string::npos && got.find('c', da1) == std::string::npos) da1 = std::string::npos;
    }
    Answer answer = Answer::unknown;
    if (da1 != std::string::npos) {
        const size_t end = reply_end(got, da1, "c");
        const std::string attributes = ";" + got.substr(da1 + 3, end - da1 - 4) + ";";
        answer = attributes.find(";4;") != std::string::npos ? Answer::sixels : Answer::none;
        got.erase(da1, end - da1);
    }
    if (const size_t kitty = got.find("\033_G"); kitty != std::string::npos) {
        const size_t end = reply_end(got, kitty, "\033\\");
        if (end != std::string::npos) {
            if (answer != Answer::unknown && got.substr(kitty, end - kitty).find(";OK") != std::string::npos)
                answer = Answer::kitty;
            got.erase(kitty, end - kitty);
        }
    }
    term.input_size = std::min(got.size(), sizeof term.input);
    term.input_next = 0;
    std::memcpy(term.input, got.data(), term.input_size);
    return answer;
}

// Pixels where the terminal answers that it shows them; where it does not answer, where
// chafa's database places it from the environment (TERM and the like), which an environment
// inherited from elsewhere (a terminal's variables inside tmux) can mislead.
void detect_pixels() {
    term.pixels = Pixels::none;
    if (!term.want_pixels) return;
    term.term_info = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    // chafa's own threads would start at every picture, one per core, each with a heap of its
    // own; glib keeps them for 15 s after.
    chafa_set_n_threads(1);
    const Answer answer = ask_terminal();
    if (answer == Answer::unknown) {
        if (chafa_term_info_have_seq(term.term_info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
            term.pixels = Pixels::kitty;
        else if (chafa_term_info_have_seq(term.term_info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
            term.pixels = Pixels::sixels;
    } else {
        term.pixels = answer == Answer::kitty ? Pixels::kitty : answer == Answer::sixels ? Pixels::sixels : Pixels::none;
        // The sequences to write them, where the database does not place the terminal.
        ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
        chafa_term_info_supplement(term.term_info, fallback);
        chafa_term_info_unref(fallback);
    }
    if (term.pixels == Pixels::none)
        report("dravenok: this terminal shows neither sixels nor kitty graphics; the picture is drawn in symbols");
}

void free_chafa() {
    drop_pixel_canvas();
    if (term.term_info) chafa_term_info_unref(term.term_info);
    term.term_info = nullptr;
    term.picture = {};
}

// ---- The host ----

bool terminal_available() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    const char* name = std::getenv("TERM");
    int error;
    if (!name || !*name || setupterm(name, STDOUT_FILENO, &error) != OK) return false;
    const bool usable = valid(tigetstr("cup"));  // the cursor can be placed: not a "dumb" one
    del_curterm(cur_term);
    return usable;
}

// ncurses at the terminal's own size, capped at max_cols x max_rows, so that it neither holds
// cells for more nor sets a scrolling region of another size: the size from the terminal,
// whatever LINES and COLUMNS say and also where the terminfo entry has none (the Linux
// console's); for a terminal beyond the cap, from LINES and COLUMNS set to the cap meanwhile.
SCREEN* start_ncurses() {
    winsize ws{};
    const bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
    if (!sized || (ws.ws_col <= max_cols && ws.ws_row <= max_rows)) {
        use_env(FALSE);
        use_tioctl(TRUE);
        return newterm(nullptr, stdout, stdin);
    }
    const char* const names[2] = {"LINES", "COLUMNS"};
    const int capped[2] = {std::min<int>(ws.ws_row, max_rows), std::min<int>(ws.ws_col, max_cols)};
    std::string saved[2];
    bool had[2];
    for (int i = 0; i < 2; ++i) {
        const char* value = std::getenv(names[i]);
        had[i] = value != nullptr;
        saved[i] = value ? value : "";
        setenv(names[i], std::to_string(capped[i]).c_str(), 1);
    }
    use_env(TRUE);
    use_tioctl(FALSE);
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    for (int i = 0; i < 2; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
    return screen;
}

// What open set up around ncurses: the signals, the pipe, chafa's objects.
void release() {
    sigaction(SIGWINCH, &term.old_winch, nullptr);
    sigaction(SIGTSTP, &term.old_tstp, nullptr);
    sigaction(SIGCONT, &term.old_cont, nullptr);
    close(term.wake_read);
    close(rescue.wake);
    rescue.wake = -1;
    free_chafa();
    term.shown = nullptr;
    term.pending.clear();
}

void terminal_close() {
    if (!term.screen) return;
    start_last_writes();
    give_back();
    delscreen(term.screen);  // writes nothing: ncurses never learns that the terminal is given back
    term.screen = nullptr;
    release();
    hold_reports(false);
}

bool terminal_open(const HostOptions& options) {
    if (term.screen) return true;
    term.want_pixels = options.terminal_pixels;
    if (tcgetattr(STDOUT_FILENO, &rescue.modes) != 0) {
        std::fprintf(stderr, "dravenok: the terminal's modes cannot be read\n");
        return false;
    }
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::fprintf(stderr, "dravenok: no pipe for the terminal's signals\n");
        return false;
    }
    term.wake_read = wake[0];
    rescue.wake = wake[1];
    rescue.resized = 0;
    rescue.continued = 0;
    setlocale(LC_CTYPE, "");  // only the characters: numbers stay in the C locale
    // Ours before ncurses starts, so that it leaves these signals alone.
    catch_signal(SIGWINCH, on_resize, &term.old_winch);
    catch_signal(SIGTSTP, on_stop, &term.old_tstp);
    catch_signal(SIGCONT, on_continue, &term.old_cont);
    term.screen = start_ncurses();
    if (!term.screen) {
        const char* name = std::getenv("TERM");
        std::fprintf(stderr, "dravenok: ncurses cannot use the terminal TERM=%s\n", name ? name : "");
        release();
        return false;
    }
    // Raw but for the signal keys: Ctrl+C, Ctrl+\ and Ctrl+Z interrupt, quit and stop as
    // anywhere; Ctrl+S, Ctrl+Q and Ctrl+V stay keys.
    raw();
    cbreak();
    noecho();
    nonl();  // Enter is 13
    keypad(stdscr, TRUE);  // the terminal's keypad mode only: the bytes go to the decoder
    hold_reports(true);  // a message written now would be painted over and lost
    read_size();  // the terminal's own, whatever LINES and COLUMNS say
    rescue.active = 1;  // from here on, every way out gives the terminal back
    term.input_size = term.input_next = 0;
    detect_pixels();  // with the terminal's echo off: its answers are not shown
    prepare_reset();  // which ends an image cut short, where there are images
    start_colours();
    term.unicode = std::string(nl_langinfo(CODESET)) == "UTF-8";
    term.keys = TerminalKeys(term.unicode);
    const char* shape = tigetstr("Ss");
    term.shape = valid(shape) && valid(tigetstr("Se")) ? tiparm(shape, 3) : "";  // a blinking underline, as on the PC
    precompute(rescue.shape_reset, sizeof rescue.shape_reset, rescue.shape_reset_size, "", {tigetstr("Se")});
    term.redraw = true;
    term.layout = {};
    term.dirty = {};
    return true;
}

// Only takes the change: the screen is drawn when the program waits with no key queued.
void terminal_show(Screen& s) {
    if (term.shown != &s || s.mode != term.shown_mode) s.mark_all();
    term.shown = &s;
    term.shown_mode = s.mode;
    term.dirty.add(s.dirty);
    s.dirty = {};
}

void draw_shown() {
    if (!term.shown) return;
    draw(*term.shown, term.dirty);
    term.dirty = {};
}

// Keys typed ahead are taken before anything is drawn: a paste of many keys costs only the
// program's work, and an Esc behind it ends the program at once.
int terminal_wait_key() {
    while (term.pending.empty()) {
        if (rescue.continued) take_over_again();
        if (rescue.resized) {
            rescue.resized = 0;
            read_size();
            term.redraw = true;
        }
        if (term.input_next < term.input_size) {
            deliver(term.keys.feed(term.input[term.input_next++]));
            continue;
        }
        // With a sequence open, a wait that ends with no byte ends it (Esc alone is the key Esc).
        const int wait = term.keys.waiting() ? static_cast<int>(std::max(0LL, term.input_deadline - monotonic_ms())) : -1;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {term.wake_read, POLLIN, 0}};
        int ready = poll(fds, 2, 0);
        if (ready == 0 && wait != 0) {
            draw_shown();
            flush_trace();  // only now, with no byte typed ahead, does the program wait for its user
            ready = poll(fds, 2, wait);
        }
        if (ready < 0) continue;
        if (ready == 0) {
            deliver(term.keys.timed_out());
            continue;
        }
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (read(term.wake_read, drain, sizeof drain) > 0) continue;
        }
        // A hang-up while SIGHUP is ignored: the bytes still there are keys, then nothing comes.
        bool gone = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(STDIN_FILENO, term.input, sizeof term.input);
            if (n > 0) {
                term.input_size = static_cast<size_t>(n);
                term.input_next = 0;
                term.input_deadline = monotonic_ms() + sequence_wait_ms;
                continue;
            }
            gone = n == 0 || (errno != EINTR && errno != EAGAIN);
        }
        if (gone) {
            report("dravenok: the terminal is gone");
            return key_lost;
        }
    }
    const int key = term.pending.front();
    term.pending.pop_front();
    return key;
}

}  // namespace

const Host dravenok_host = {terminal_available, terminal_open,    terminal_close,
                            terminal_show, terminal_wait_key,  give_back};

}  // namespace dravenok
