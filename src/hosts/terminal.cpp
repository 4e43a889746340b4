// The terminal host: the text screen in the terminal's character cells through ncursesw, the
// graphics picture in Unicode symbols chosen by libchafa (or in true pixels, sixels or kitty
// graphics, where the terminal has them and DRAVENOK_TERMINAL_PIXELS=1 asks for it), and the
// terminal's keys turned into the PC's key values. The terminal is given back as it was found
// on every way out: close, a fatal signal, and a stop from outside (taken over again on continue).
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
#include <ctime>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/runtime.h"
#include "pc/trace.h"
#include "hosts/host.h"
#include "keys/keymap.h"
#include "pictures/render.h"
#include "keys/terminal_keys.h"

namespace dravenok {
namespace {

// What the signal handlers need, made ready before they are installed: they may only write
// these bytes and set the saved terminal modes back.
struct Rescue {
    char reset[256];  // attributes, cursor, keypad and alternate screen as they were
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
};

enum class Pixels { none, sixels, kitty };

// The symbols are chosen on one canvas of this many cells in a row, made once: the cells of a
// changed part of the picture go through it a batch at a time, so chafa's work and buffers are
// a batch's at most.
constexpr int batch_cells = 32;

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
    bool want_pixels = false;  // DRAVENOK_TERMINAL_PIXELS=1
    Pixels pixels = Pixels::none;
    ChafaTermInfo* term_info = nullptr;
    Screen* shown = nullptr;  // the screen last shown, for a redraw
    Layout layout;
    bool redraw = true;  // everything, not only the dirty rectangle
    ChafaCanvas* batch = nullptr;  // where the symbols are chosen, a batch of cells at a time
    std::array<uint8_t, batch_cells * 8 * 8 * 3> batch_rgb{};  // what chafa is given of them
    struct Place {
        int col, row;  // of the picture's cells
    };
    std::array<Place, batch_cells> batch_place{};  // where each cell of the batch goes
    int batch_count = 0;
    ChafaCanvas* pixel_canvas = nullptr;  // the picture in pixels, for the current layout
    std::vector<uint8_t> picture;         // what chafa is given of it
};
Terminal term;

bool valid(const char* cap) { return cap && cap != reinterpret_cast<const char*>(-1); }

// ---- Giving the terminal back from a signal handler (async-signal-safe) ----

void write_all(const char* p, size_t n) { dravenok::write_all(STDOUT_FILENO, p, n); }

// Within the last writes' time: a terminal whose output is not read (a stalled link, a
// stopped client) gets what fits, and its modes back all the same.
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
    for (const char* name : caps)
        if (const char* s = tigetstr(name); valid(s)) tputs(s, 1, put_into_sink);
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

// The PC colour nearest to a colour chafa chose (an exact match unless it mixed colours).
int nearest_colour(uint32_t rgb) {
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
        long d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const long e = static_cast<long>((rgb >> shift) & 0xFF) - static_cast<long>((pc_colours[i] >> shift) & 0xFF);
            d += e * e;
        }
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// ---- Layout ----

void read_size() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        resize_term(ws.ws_row, ws.ws_col);
        if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
            term.cell_w = ws.ws_xpixel / ws.ws_col;
            term.cell_h = ws.ws_ypixel / ws.ws_row;
        }
    }
}

// The text screen centred in its 80x25 cells; the picture as large as fits in the shape of
// the PC's 4:3 monitor (a row less for pixels, so that the terminal never scrolls under them).
Layout lay_out(const Screen& s) {
    Layout l;
    l.mode = s.mode;
    l.width = s.view_width();
    l.height = s.view_height();
    if (s.mode == Mode::text) {
        l.cols = text_cols;
        l.rows = text_rows;
        l.fits = COLS >= text_cols && LINES >= text_rows;
    } else {
        const int room = term.pixels == Pixels::none ? LINES : LINES - 1;
        l.rows = room < 1 ? 1 : room;
        l.cols = (l.rows * term.cell_h * 4 + term.cell_w * 3 / 2) / (term.cell_w * 3);
        if (l.cols > COLS) {
            l.cols = COLS;
            l.rows = (COLS * term.cell_w * 3 + term.cell_h * 2) / (term.cell_h * 4);
        }
        if (l.cols < 1) l.cols = 1;
        if (l.rows < 1) l.rows = 1;
    }
    l.x0 = COLS > l.cols ? (COLS - l.cols) / 2 : 0;
    l.y0 = LINES > l.rows ? (LINES - l.rows) / 2 : 0;
    return l;
}

// ---- Drawing ----

// The one message, its words wrapped to the terminal's width and centred (readable down to
// 20x5); a word wider than the terminal is cut.
void draw_too_small() {
    char text[128];
    std::snprintf(text, sizeof text, "dravenok needs a terminal of at least %dx%d; this one is %dx%d", text_cols,
                  text_rows, COLS, LINES);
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
    for (int row = r.y0 / glyph_h; row < (r.y1 + glyph_h - 1) / glyph_h; ++row)
        for (int col = r.x0 / glyph_w; col < (r.x1 + glyph_w - 1) / glyph_w; ++col) {
            const Cell& c = s.cells[row][col];
            put_cell(l.y0 + row, l.x0 + col, cp437_unicode[c.ch], c.fg, c.bg);
        }
}

// The colour that stands for a block of picture pixels: its most frequent colour other than
// the background, so that a line of one pixel survives any reduction.
int block_colour(const Screen& s, int x0, int y0, int x1, int y1, int background) {
    int count[16] = {};
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = &s.pixels[static_cast<size_t>(y) * s.width];
        for (int x = x0; x < x1; ++x) ++count[s.palette[row[x] & 15] & 15];
    }
    int best = background;
    for (int c = 0; c < 16; ++c)
        if (c != background && count[c] > 0 && (best == background || count[c] > count[best])) best = c;
    return best;
}

// Has chafa choose the symbols of the cells in the batch and puts them in their places.
void flush_batch() {
    const Layout& l = term.layout;
    constexpr int w = batch_cells * 8;
    chafa_canvas_draw_all_pixels(term.batch, CHAFA_PIXEL_RGB8, term.batch_rgb.data(), w, 8, w * 3);
    for (int i = 0; i < term.batch_count; ++i) {
        gint fg, bg;
        chafa_canvas_get_colors_at(term.batch, i, 0, &fg, &bg);
        const gunichar ch = chafa_canvas_get_char_at(term.batch, i, 0);
        const int shown_bg = nearest_colour(static_cast<uint32_t>(bg));
        // A blank's foreground is whatever chafa had at hand; one colour keeps it a blank.
        put_cell(l.y0 + term.batch_place[i].row, l.x0 + term.batch_place[i].col, ch,
                 ch == ' ' ? shown_bg : nearest_colour(static_cast<uint32_t>(fg)), shown_bg);
    }
    term.batch_count = 0;
}

// The picture's cells c0..c1, r0..r1 in symbols. Each cell is reduced here to 2x4 blocks, the
// dots of a braille symbol (of which the quadrants and halves are made too). A cell all in the
// background is a blank; chafa gets the others, a batch at a time side by side, each block as
// 4x2 of its 8x8 pixels a cell: it only chooses the symbols and their two colours (a cell's
// own pixels decide them), and a line of one pixel is never blended away.
void draw_symbols(const Screen& s, int c0, int r0, int c1, int r1, int background) {
    const Layout& l = term.layout;
    const int across = l.cols * 2, down = l.rows * 4;  // blocks in the whole picture
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            int blocks[4][2];
            bool blank = true;
            for (int y = 0; y < 4; ++y) {
                const int by = r * 4 + y;
                const int sy0 = by * l.height / down, sy1 = std::max(sy0 + 1, (by + 1) * l.height / down);
                for (int x = 0; x < 2; ++x) {
                    const int bx = c * 2 + x;
                    const int sx0 = bx * l.width / across, sx1 = std::max(sx0 + 1, (bx + 1) * l.width / across);
                    blocks[y][x] = block_colour(s, sx0, sy0, sx1, sy1, background);
                    blank = blank && blocks[y][x] == background;
                }
            }
            if (blank) {
                put_cell(l.y0 + r, l.x0 + c, U' ', background, background);
                continue;
            }
            constexpr size_t row_bytes = batch_cells * 8 * 3;
            uint8_t* cell = &term.batch_rgb[static_cast<size_t>(term.batch_count) * 8 * 3];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const uint32_t colour = pc_colours[static_cast<size_t>(blocks[y / 2][x / 4])];
                    uint8_t* out = cell + y * row_bytes + x * 3;
                    out[0] = static_cast<uint8_t>(colour >> 16);
                    out[1] = static_cast<uint8_t>(colour >> 8);
                    out[2] = static_cast<uint8_t>(colour);
                }
            term.batch_place[static_cast<size_t>(term.batch_count)] = {c, r};
            if (++term.batch_count == batch_cells) flush_batch();
        }
    if (term.batch_count > 0) flush_batch();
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
void draw_texts(const Screen& s) {
    const Layout& l = term.layout;
    const int background = s.palette[0] & 15;
    for (int i = 0; i < s.text_count; ++i) {
        const TextRun& run = s.texts[static_cast<size_t>(i)];
        const int length = std::min(static_cast<int>(std::strlen(run.text)), l.cols);
        const int row = (run.box.y0 + run.box.y1) / 2 * l.rows / l.height;
        const int middle = (run.box.x0 + run.box.x1) / 2 * l.cols / l.width;
        if (length == 0 || row < 0 || row >= l.rows) continue;
        const int col = std::clamp(middle - length / 2, 0, l.cols - length);
        for (int k = 0; k < length; ++k)
            put_cell(l.y0 + row, l.x0 + col + k, cp437_unicode[static_cast<unsigned char>(run.text[k])],
                     s.palette[run.value & 15] & 15, background);
    }
}

void draw_graphics(const Screen& s, const Rect& r) {
    const Layout& l = term.layout;
    if (term.pixels != Pixels::none) return;  // sent after the refresh
    // The cells that cover r, one more on each side where the division rounds.
    const int c0 = std::max(0, r.x0 * l.cols / l.width - 1), c1 = std::min(l.cols, r.x1 * l.cols / l.width + 2);
    const int r0 = std::max(0, r.y0 * l.rows / l.height - 1), r1 = std::min(l.rows, r.y1 * l.rows / l.height + 2);
    draw_symbols(s, c0, r0, c1, r1, s.palette[0] & 15);
    draw_texts(s);
}

// Returns whether the cursor is shown.
bool place_cursor(const Screen& s) {
    const Layout& l = term.layout;
    const bool visible = s.mode == Mode::text && l.fits && s.cursor == CursorShape::normal;
    if (visible) move(l.y0 + s.cursor_row, l.x0 + s.cursor_col);
    curs_set(visible ? 1 : 0);
    return visible;
}

// The underline once the cursor is first shown, after what ncurses wrote (it knows no shapes).
void shape_cursor() {
    if (rescue.shaped || term.shape.empty()) return;
    write_all(term.shape.data(), term.shape.size());
    rescue.shaped = 1;
}

// Brings the terminal up to date with `r` of `s`, or with all of it after a change of mode or
// of the terminal's size, and after a stop.
void draw(Screen& s, Rect r) {
    const Layout l = lay_out(s);
    if (term.redraw || l.mode != term.layout.mode || l.width != term.layout.width || l.height != term.layout.height) {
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
    const bool cursor = place_cursor(s);
    refresh();
    if (cursor) shape_cursor();
    if (s.mode == Mode::graphics && term.pixels != Pixels::none && any) draw_pixels(s);
}

// ---- Keys ----

constexpr long key_wait_ms = 25;  // the bytes of one key arrive within this of each other

long now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000;
}

void deliver(const KeyValues& values) {
    for (int i = 0; i < values.count; ++i) term.pending.push_back(values.value[i]);
}

// ---- Taking the terminal over ----

void redraw_all() {
    term.redraw = true;
    if (term.shown) draw(*term.shown, {});
}

// After a stop: ncurses leaves the terminal it no longer has, then sets it all up again.
void take_over_again() {
    rescue.continued = 0;
    endwin();
    rescue.active = 1;
    read_size();
    redraw_all();
}

void catch_signal(int sig, void (*handler)(int), struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, old);
}

// What chafa's database knows of the terminal from the environment (TERM and the like).
void detect_pixels() {
    term.pixels = Pixels::none;
    if (!term.want_pixels) return;
    term.term_info = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    if (chafa_term_info_have_seq(term.term_info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        term.pixels = Pixels::kitty;
    else if (chafa_term_info_have_seq(term.term_info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
        term.pixels = Pixels::sixels;
    else
        std::fprintf(stderr, "dravenok: this terminal shows neither sixels nor kitty graphics; the picture is drawn in symbols\n");
}

// Braille, quadrants and halves where the terminal takes UTF-8, else what ASCII can do, and
// the canvas of a batch for them.
void make_symbols() {
    // chafa's own threads would start at every picture, one per core, each with a heap of its
    // own, for a few cells' work; glib keeps them for 15 s after.
    chafa_set_n_threads(1);
    const bool unicode = std::string(nl_langinfo(CODESET)) == "UTF-8";
    const int tags = unicode ? CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF |
                                   CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_BRAILLE
                             : CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_ASCII;
    ChafaSymbolMap* map = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(map, static_cast<ChafaSymbolTags>(tags));
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_MEDIAN);
    chafa_canvas_config_set_symbol_map(config, map);
    chafa_canvas_config_set_work_factor(config, 1.0f);
    chafa_canvas_config_set_geometry(config, batch_cells, 1);
    term.batch = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(map);
}

void free_chafa() {
    drop_pixel_canvas();
    if (term.batch) chafa_canvas_unref(term.batch);
    if (term.term_info) chafa_term_info_unref(term.term_info);
    term.batch = nullptr;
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
    if (term.pixels == Pixels::kitty) write_all("\033_Ga=d\033\\", 7);
    endwin();
    if (rescue.shaped) write_all(rescue.shape_reset, rescue.shape_reset_size);
    rescue.active = 0;
    rescue.shaped = 0;
    delscreen(term.screen);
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
    detect_pixels();
    // Ours before ncurses starts, so that it leaves these signals alone.
    catch_signal(SIGWINCH, on_resize, &term.old_winch);
    catch_signal(SIGTSTP, on_stop, &term.old_tstp);
    catch_signal(SIGCONT, on_continue, &term.old_cont);
    term.screen = newterm(nullptr, stdout, stdin);
    if (!term.screen) {
        const char* name = std::getenv("TERM");
        std::fprintf(stderr, "dravenok: ncurses cannot use the terminal TERM=%s\n", name ? name : "");
        release();
        return false;
    }
    raw();  // Ctrl+C is the key 3, Ctrl+Z the key 26
    noecho();
    nonl();  // Enter is 13
    keypad(stdscr, TRUE);  // the terminal's keypad mode only: the bytes go to the decoder
    read_size();  // the terminal's own, whatever LINES and COLUMNS say
    start_colours();
    term.keys = TerminalKeys(std::string(nl_langinfo(CODESET)) == "UTF-8");
    term.input_size = term.input_next = 0;
    make_symbols();
    const char* shape = tigetstr("Ss");
    term.shape = valid(shape) && valid(tigetstr("Se")) ? tiparm(shape, 3) : "";  // a blinking underline, as on the PC
    precompute(rescue.shape_reset, sizeof rescue.shape_reset, rescue.shape_reset_size, "", {"Se"});
    // An image cut short by the signal is ended first, so that the rest is not taken as its data.
    const char* end_image = term.pixels == Pixels::none    ? ""
                            : term.pixels == Pixels::kitty ? "\033\\\033_Ga=d\033\\"
                                                           : "\033\\";
    precompute(rescue.reset, sizeof rescue.reset, rescue.reset_size, end_image, {"sgr0", "op", "cnorm", "rmkx", "rmcup"});
    term.redraw = true;
    term.layout = {};
    rescue.active = 1;
    hold_reports(true);  // a message written now would be painted over and lost
    return true;
}

void terminal_show(Screen& s) {
    term.shown = &s;
    draw(s, s.dirty);
    s.dirty = {};
}

// A key typed while the text screen does not fit waits until it does: the user cannot see
// what it would act on.
bool keys_held() { return term.layout.mode == Mode::text && !term.layout.fits; }

int terminal_wait_key() {
    while (term.pending.empty() || keys_held()) {
        if (rescue.continued) take_over_again();
        if (rescue.resized) {
            rescue.resized = 0;
            read_size();
            redraw_all();
        }
        if (term.input_next < term.input_size) {
            deliver(term.keys.feed(term.input[term.input_next++]));
            continue;
        }
        // With a sequence open, a wait that ends with no byte ends it (Esc alone is the key Esc).
        const int wait = term.keys.waiting() ? static_cast<int>(std::max(0L, term.input_deadline - now_ms())) : -1;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {term.wake_read, POLLIN, 0}};
        int ready = poll(fds, 2, 0);
        if (ready == 0 && wait != 0) {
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
                term.input_deadline = now_ms() + key_wait_ms;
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
