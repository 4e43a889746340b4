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
#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/runtime.h"
#include "pc/trace.h"
#include "hosts/host.h"
#include "hosts/keymap.h"
#include "hosts/render.h"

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

// A terminal key code and the PC key it stands for.
struct Binding {
    int code;
    Key key;
    Modifiers mods;
};

struct Terminal {
    SCREEN* screen = nullptr;
    int wake_read = -1;
    struct sigaction old_winch {}, old_tstp {}, old_cont {};
    int colours = 0;  // terminal colours in use: 16, 8 (bright as bold) or 0
    std::vector<Binding> bindings;
    std::deque<int> pending;  // values of a key not yet delivered
    std::string shape;        // sets the underline cursor
    int cell_w = 10, cell_h = 20;  // a cell's pixels, where the terminal does not say
    bool want_pixels = false;  // DRAVENOK_TERMINAL_PIXELS=1
    Pixels pixels = Pixels::none;
    ChafaTermInfo* term_info = nullptr;
    ChafaCanvasConfig* symbols = nullptr;
    Screen* shown = nullptr;  // the screen last shown, for a redraw
    Layout layout;
    bool redraw = true;  // everything, not only the dirty rectangle
    std::vector<uint8_t> colour_of;  // the picture's colour numbers, width x height
    std::vector<uint8_t> rgb;        // what chafa is given
};
Terminal term;

bool valid(const char* cap) { return cap && cap != reinterpret_cast<const char*>(-1); }

// ---- Giving the terminal back from a signal handler (async-signal-safe) ----

void write_all(const char* p, size_t n) {
    while (n > 0) {
        const ssize_t k = write(STDOUT_FILENO, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return;
        p += k;
        n -= static_cast<size_t>(k);
    }
}

void give_back() {
    if (!rescue.active) return;
    rescue.active = 0;
    if (rescue.shaped) write_all(rescue.shape_reset, rescue.shape_reset_size);
    rescue.shaped = 0;
    write_all(rescue.reset, rescue.reset_size);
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

void draw_too_small() {
    char line[128];
    const int length = std::snprintf(line, sizeof line, "dravenok needs a terminal of at least %dx%d; this one is %dx%d",
                                     text_cols, text_rows, COLS, LINES);
    mvaddnstr((LINES - 1) / 2, COLS > length ? (COLS - length) / 2 : 0, line, COLS);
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
int block_colour(int x0, int y0, int x1, int y1, int background) {
    int count[16] = {};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ++count[term.colour_of[static_cast<size_t>(y) * term.layout.width + x]];
    int best = background;
    for (int c = 0; c < 16; ++c)
        if (c != background && count[c] > 0 && (best == background || count[c] > count[best])) best = c;
    return best;
}

// The picture's cells c0..c1, r0..r1 in symbols. Each cell is reduced here to 2x4 blocks, the
// dots of a braille symbol (of which the quadrants and halves are made too), and chafa gets each
// block as 4x2 of its 8x8 pixels a cell: it only chooses the symbols and their two colours, and
// a line of one pixel is never blended away.
void draw_symbols(int c0, int r0, int c1, int r1, int background) {
    const Layout& l = term.layout;
    const int w = (c1 - c0) * 8, h = (r1 - r0) * 8;
    const int across = l.cols * 2, down = l.rows * 4;  // blocks in the whole picture
    term.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const int by = r0 * 4 + y / 2;
        const int sy0 = by * l.height / down;
        const int sy1 = std::max(sy0 + 1, (by + 1) * l.height / down);
        for (int x = 0; x < w; ++x) {
            const int bx = c0 * 2 + x / 4;
            const int sx0 = bx * l.width / across;
            const int sx1 = std::max(sx0 + 1, (bx + 1) * l.width / across);
            const uint32_t colour = pc_colours[block_colour(sx0, sy0, sx1, sy1, background)];
            uint8_t* out = &term.rgb[(static_cast<size_t>(y) * w + x) * 3];
            out[0] = static_cast<uint8_t>(colour >> 16);
            out[1] = static_cast<uint8_t>(colour >> 8);
            out[2] = static_cast<uint8_t>(colour);
        }
    }
    chafa_canvas_config_set_geometry(term.symbols, c1 - c0, r1 - r0);
    ChafaCanvas* canvas = chafa_canvas_new(term.symbols);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, term.rgb.data(), w, h, w * 3);
    for (int y = 0; y < r1 - r0; ++y)
        for (int x = 0; x < c1 - c0; ++x) {
            gint fg, bg;
            chafa_canvas_get_colors_at(canvas, x, y, &fg, &bg);
            put_cell(l.y0 + r0 + y, l.x0 + c0 + x, chafa_canvas_get_char_at(canvas, x, y),
                     nearest_colour(static_cast<uint32_t>(fg)), nearest_colour(static_cast<uint32_t>(bg)));
        }
    chafa_canvas_unref(canvas);
}

// The whole picture as one image at the picture's first cell, written past ncurses once it
// has brought the cells up to date; the cursor goes back where ncurses believes it is.
void draw_pixels() {
    const Layout& l = term.layout;
    term.rgb.resize(static_cast<size_t>(l.width) * l.height * 3);
    for (size_t i = 0; i < static_cast<size_t>(l.width) * l.height; ++i) {
        const uint32_t colour = pc_colours[term.colour_of[i]];
        term.rgb[i * 3] = static_cast<uint8_t>(colour >> 16);
        term.rgb[i * 3 + 1] = static_cast<uint8_t>(colour >> 8);
        term.rgb[i * 3 + 2] = static_cast<uint8_t>(colour);
    }
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_pixel_mode(config,
                                       term.pixels == Pixels::kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_SIXELS);
    chafa_canvas_config_set_geometry(config, l.cols, l.rows);
    chafa_canvas_config_set_cell_geometry(config, term.cell_w, term.cell_h);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, term.rgb.data(), l.width, l.height, l.width * 3);
    GString* image = chafa_canvas_print(canvas, term.term_info);
    std::string out;
    if (term.pixels == Pixels::kitty) out += "\033_Ga=d\033\\";  // the previous picture
    out += tiparm(tigetstr("cup"), l.y0, l.x0);
    out.append(image->str, image->len);
    out += tiparm(tigetstr("cup"), getcury(curscr), getcurx(curscr));
    write_all(out.data(), out.size());
    g_string_free(image, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
}

void draw_graphics(const Screen& s, const Rect& r) {
    const Layout& l = term.layout;
    render_colours(s, r, &term.colour_of[static_cast<size_t>(r.y0) * l.width + r.x0], l.width);
    if (term.pixels != Pixels::none) return;  // sent after the refresh
    // The cells that cover r, one more on each side where the division rounds.
    const int c0 = std::max(0, r.x0 * l.cols / l.width - 1), c1 = std::min(l.cols, r.x1 * l.cols / l.width + 2);
    const int r0 = std::max(0, r.y0 * l.rows / l.height - 1), r1 = std::min(l.rows, r.y1 * l.rows / l.height + 2);
    draw_symbols(c0, r0, c1, r1, s.palette[0] & 15);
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
        term.colour_of.assign(static_cast<size_t>(l.width) * l.height, 0);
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
    if (s.mode == Mode::graphics && term.pixels != Pixels::none && any) draw_pixels();
}

// ---- Keys ----

void bind(int code, Key key, Modifiers mods) {
    if (code > 0) term.bindings.push_back({code, key, mods});
}

// The key codes ncurses reports for this terminal: the standard ones, the function keys with
// modifiers in the xterm order (12 a set: plain, Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift), and
// the cursor and editing keys with modifiers under their extended names (kUP5 is Ctrl+Up).
void bind_keys() {
    struct Named {
        Key key;
        int plain, shifted;
        const char* name;
    };
    const Named named[] = {
        {Key::up, KEY_UP, KEY_SR, "kUP"},          {Key::down, KEY_DOWN, KEY_SF, "kDN"},
        {Key::left, KEY_LEFT, KEY_SLEFT, "kLFT"},  {Key::right, KEY_RIGHT, KEY_SRIGHT, "kRIT"},
        {Key::home, KEY_HOME, KEY_SHOME, "kHOM"},  {Key::end, KEY_END, KEY_SEND, "kEND"},
        {Key::page_up, KEY_PPAGE, KEY_SPREVIOUS, "kPRV"}, {Key::page_down, KEY_NPAGE, KEY_SNEXT, "kNXT"},
        {Key::insert, KEY_IC, KEY_SIC, "kIC"},     {Key::del, KEY_DC, KEY_SDC, "kDC"},
    };
    term.bindings.clear();
    for (const Named& n : named) {
        bind(n.plain, n.key, {});
        bind(n.shifted, n.key, {.shift = true});
        for (int suffix = 2; suffix <= 8; ++suffix) {
            const int bits = suffix - 1;  // xterm's modifier parameter less one
            const std::string name = n.name + std::to_string(suffix);
            if (const char* seq = tigetstr(name.c_str()); valid(seq))
                bind(key_defined(seq), n.key, {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 2) != 0});
        }
    }
    // The keypad's corners where the terminal tells them apart.
    bind(KEY_A1, Key::home, {});
    bind(KEY_A3, Key::page_up, {});
    bind(KEY_C1, Key::end, {});
    bind(KEY_C3, Key::page_down, {});
    const Modifiers sets[] = {{}, {.shift = true}, {.ctrl = true}, {.shift = true, .ctrl = true}, {.alt = true},
                              {.shift = true, .alt = true}};
    for (int set = 0; set < 6; ++set)
        for (int f = 0; f < 10; ++f)
            if (const int n = 1 + f + 12 * set; n <= 63)
                bind(KEY_F(n), static_cast<Key>(static_cast<int>(Key::f1) + f), sets[set]);
}

void deliver_key_code(int code, bool alt) {
    if (code == KEY_ENTER) {
        term.pending.push_back(13);
        return;
    }
    if (code == KEY_BACKSPACE) {
        term.pending.push_back(8);
        return;
    }
    for (const Binding& b : term.bindings)
        if (b.code == code) {
            Modifiers m = b.mods;
            m.alt = m.alt || alt;
            term.pending.push_back(0);
            term.pending.push_back(scan_code(b.key, m));
            return;
        }
    // Keys the PC did not have (F11, F12, the mouse, a resize) deliver nothing.
}

void deliver_character(wint_t c) {
    if (c == 0) {  // Ctrl+2 (Ctrl+@), as the PC gave it
        term.pending.push_back(0);
        term.pending.push_back(3);
    } else if (c == 127) {  // the Backspace of most terminals
        term.pending.push_back(8);
    } else if (c < 128) {
        term.pending.push_back(static_cast<int>(c));
    } else if (const int code = unicode_to_cp437(static_cast<char32_t>(c)); code >= 0) {
        term.pending.push_back(code);
    }
}

// Esc alone is 27; an escape that ncurses did not decode within its 25 ms is Alt with the
// key that follows it.
void deliver(int kind, wint_t c) {
    if (kind == KEY_CODE_YES) {
        deliver_key_code(static_cast<int>(c), false);
        return;
    }
    if (c != 27) {
        deliver_character(c);
        return;
    }
    wint_t next;
    const int next_kind = wget_wch(stdscr, &next);
    if (next_kind == ERR) {
        term.pending.push_back(27);
    } else if (next_kind == KEY_CODE_YES) {
        deliver_key_code(static_cast<int>(next), true);
    } else if (next == 27) {
        term.pending.push_back(27);
        deliver(OK, next);
    } else if (const int scan = next < 128 ? alt_scan_code(static_cast<char>(next)) : -1; scan >= 0) {
        term.pending.push_back(0);
        term.pending.push_back(scan);
    } else {
        deliver_character(next);  // Alt with a key the PC gave no code for: the key alone
    }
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

// Braille, quadrants and halves where the terminal takes UTF-8, else what ASCII can do.
void make_symbols() {
    const bool unicode = std::string(nl_langinfo(CODESET)) == "UTF-8";
    const int tags = unicode ? CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF |
                                   CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_BRAILLE
                             : CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_ASCII;
    ChafaSymbolMap* map = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(map, static_cast<ChafaSymbolTags>(tags));
    term.symbols = chafa_canvas_config_new();
    chafa_canvas_config_set_canvas_mode(term.symbols, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_color_extractor(term.symbols, CHAFA_COLOR_EXTRACTOR_MEDIAN);
    chafa_canvas_config_set_symbol_map(term.symbols, map);
    chafa_canvas_config_set_work_factor(term.symbols, 1.0f);
    chafa_symbol_map_unref(map);
}

void free_chafa() {
    if (term.symbols) chafa_canvas_config_unref(term.symbols);
    if (term.term_info) chafa_term_info_unref(term.term_info);
    term.symbols = nullptr;
    term.term_info = nullptr;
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

bool terminal_open(const Settings& settings) {
    if (term.screen) return true;
    term.want_pixels = settings.terminal_pixels;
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
    keypad(stdscr, TRUE);
    wtimeout(stdscr, 0);  // the key wait blocks in poll instead
    set_escdelay(25);
    read_size();  // the terminal's own, whatever LINES and COLUMNS say
    start_colours();
    bind_keys();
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

int terminal_wait_key() {
    while (term.pending.empty()) {
        if (rescue.continued) take_over_again();
        if (rescue.resized) {
            rescue.resized = 0;
            read_size();
            redraw_all();
        }
        wint_t c;
        if (const int kind = wget_wch(stdscr, &c); kind != ERR) {
            deliver(kind, c);
            continue;
        }
        flush_trace();
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {term.wake_read, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (read(term.wake_read, drain, sizeof drain) > 0) continue;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {  // hung up while SIGHUP is ignored
            report("dravenok: the terminal is gone");
            return key_lost;
        }
    }
    const int key = term.pending.front();
    term.pending.pop_front();
    return key;
}

}  // namespace

const Host dravenok_host = {"terminal",    terminal_available, terminal_open,    terminal_close,
                            terminal_show, terminal_wait_key,  give_back};

}  // namespace dravenok
