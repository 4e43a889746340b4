// The terminal host: the screen in the terminal's character cells through ncursesw, as the
// cell picture (pictures/cells.h) gives them: the text screen, the graphics picture in braille
// dots (ASCII line characters where the locale has no UTF-8), or in true pixels through
// libchafa where the terminal answers that it shows them and DRAVENOK_TERMINAL_PIXELS=1 asks for
// it (terminal_pixels.cpp); the terminal's keys turned into the PC's key values. Ctrl+C,
// Ctrl+\ and Ctrl+Z are signals; the terminal is given back on every way out (terminal_rescue.cpp).
// F2 shows the numbers' panel at the right where there is room beside the screen, F3 zooms
// the picture to the model (2x, 4x, off); the program sees neither key.
#define NCURSES_WIDECHAR 1
#include "hosts/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "hosts/host.h"
#include "keys/keymap.h"
#include "keys/terminal_keys.h"
#include "numbers/panel.h"
#include "pc/trace.h"
#include "pictures/cells.h"
#include "system/clock.h"
#include "system/report.h"
#include "system/writes.h"

namespace dravenok {
namespace {

using namespace terminal;

// The most cells the layout takes on trust: a terminal that claims more shows the program in
// this much of it (ncurses keeps three copies of every cell).
constexpr int max_cols = 1000, max_rows = 500;
// The pixels' picture is at most this large, whatever cell size the terminal claims.
constexpr int max_pixel_width = 2560, max_pixel_height = 1920;

struct Terminal {
    SCREEN* screen = nullptr;
    int wake_read = -1;
    int colours = 0;  // terminal colours in use: 16, 8 (bright as bold) or 0
    TerminalKeys keys;
    unsigned char input[4096];  // bytes read from the terminal, not yet decoded
    size_t input_size = 0, input_next = 0;
    long input_deadline = 0;       // ms: when the bytes of an open sequence have stopped coming
    std::deque<int> pending;       // values of a key not yet delivered
    std::string shape;             // sets the underline cursor
    int cell_w = 10, cell_h = 20;  // a cell's pixels, where the terminal does not say
    bool capped = false;           // the terminal's size has been capped, and said
    int all_rows = 0;              // the terminal's rows, drawn in or not: the reset's
    bool panel = false;            // F2's panel of numbers is asked for
    int zoom = 1;                  // F3's zoom of the picture to the model: 1, 2 or 4
    bool want_pixels = false;      // DRAVENOK_TERMINAL_PIXELS=1
    Pixels pixels = Pixels::none;
    bool unicode = true;            // braille; else ASCII
    const Screen* shown = nullptr;  // the screen last shown, for redrawing it
    CellPicture picture;
    std::vector<TermCell> put;  // the picture's cells as last put into ncurses
    bool redraw = true;         // everything, not only the dirty rectangle
};
Terminal term;

// ---- Drawing ----

// The terminal's colour for each of the PC's eight base colours.
constexpr short base_colours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short terminal_colour(int c) { return static_cast<short>(base_colours[c & 7] + (term.colours == 16 ? c & 8 : 0)); }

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

// The terminal's size as it gives it; false where it gives none.
bool own_size(winsize& ws) { return ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0; }

// The terminal's size, capped at max_cols x max_rows (said once), and its cell's pixels where
// it gives a size that makes a cell of at least one pixel (others are not meant); the reset
// made for all its rows.
void read_size() {
    winsize ws{};
    const bool sized = own_size(ws);
    if (sized) {
        const int cols = std::min<int>(ws.ws_col, max_cols), rows = std::min<int>(ws.ws_row, max_rows);
        if ((cols < ws.ws_col || rows < ws.ws_row) && !term.capped) {
            report("dravenok: the terminal has %dx%d cells; it was drawn in the top left %dx%d of them", ws.ws_col,
                   ws.ws_row, cols, rows);
            term.capped = true;
        }
        resize_term(rows, cols);
        const int cell_w = ws.ws_xpixel / ws.ws_col, cell_h = ws.ws_ypixel / ws.ws_row;
        if (cell_w >= 1 && cell_h >= 1) {
            term.cell_w = cell_w;
            term.cell_h = cell_h;
        }
    }
    term.all_rows = sized ? ws.ws_row : LINES;
    prepare_reset(term.all_rows, end_image(term.pixels));
}

// The panel's columns with the blank before it, and the terminal's width that leaves the text
// screen its 80 columns beside them.
constexpr int panel_room = panel_columns + 2;
constexpr int panel_min_cols = text_cols + panel_room;

// The columns the screen may take: all but the panel's when it is shown.
int screen_cols() { return term.panel && COLS >= panel_min_cols ? COLS - panel_room : COLS; }

// What the panel and the picture say of a zoom that is on.
// Built by appending, as the other texts with a temporary (GCC 12's false -Wrestrict in Release).
std::string zoom_note() {
    std::string note = "Zoom ";
    note += std::to_string(term.zoom);
    note += "x around the model: F3";
    return note;
}

// The panel at the right edge, or where there is no room the one line that says what it needs;
// its last row says when a zoom is on.
void draw_panel() {
    if (COLS < panel_min_cols) {
        char text[96];
        std::snprintf(text, sizeof text, "The numbers need %d columns (this terminal has %d); F2 hides this",
                      panel_min_cols, COLS);
        attrset(A_REVERSE);
        mvaddnstr(LINES - 1, 0, text, COLS);
        attrset(A_NORMAL);
        return;
    }
    const int x = COLS - panel_columns;
    // (term.h's macros take the name lines.)
    const std::vector<std::string>& text = numbers_panel_lines();
    for (int row = 0; row < LINES; ++row) {
        mvhline(row, x - 1, ' ', panel_room - 1);
        if (row < static_cast<int>(text.size()))
            mvaddnstr(row, x, text[static_cast<size_t>(row)].c_str(), panel_columns);
    }
    if (term.zoom > 1 && LINES > static_cast<int>(text.size()))
        mvaddnstr(LINES - 1, x, zoom_note().c_str(), panel_columns);
}

// The part of the picture F3's zoom shows: around the box of the model's last projected points.
Rect zoom_view(const Screen& s) {
    int points[8][2];
    if (term.zoom <= 1 || !model_points(points)) return {};
    Rect model;
    for (const auto& p : points) model.add(p[0], p[1]);
    return dravenok::zoom_view(s.view_width(), s.view_height(), model, term.zoom);
}

// Where the picture goes: the columns beside the panel, all rows (a row less for pixels, so
// that the terminal never scrolls under them, and at most the pixels' largest picture).
CellArea area_for(const Screen& s) {
    CellArea a;
    a.cols = screen_cols();
    a.rows = LINES;
    a.cell_w = term.cell_w;
    a.cell_h = term.cell_h;
    a.symbols = term.unicode ? Symbols::braille : Symbols::ascii;
    if (s.mode == Mode::graphics) {
        a.view = zoom_view(s);
        if (term.pixels != Pixels::none) {
            a.fit_rows = std::min(LINES - 1, max_pixel_height / term.cell_h);
            a.fit_cols = max_pixel_width / term.cell_w;
        }
    }
    return a;
}

// The one message, its words wrapped to the terminal's width and centred (readable down to
// 20x5); a word wider than the terminal is cut.
void draw_too_small() {
    char text[160];
    std::snprintf(text, sizeof text, "dravenok needs a terminal of at least %dx%d; this one is %dx%d. Esc quits.",
                  text_cols, term.picture.needed_rows(), COLS, LINES);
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

// A cell that no picture holds: what ncurses' screen holds of the picture after a clear.
constexpr TermCell unput{U'\U0010FFFF' + 1, 0, 0};

// The picture's cells of `drawn` (rectangles of picture cells) put into ncurses' screen, those
// that differ from what was put there last (ncurses compares too, but only after our calls).
void put_cells(const std::vector<Rect>& drawn) {
    const CellPicture& p = term.picture;
    for (const Rect& r : drawn)
        for (int row = r.y0; row < r.y1; ++row)
            for (int col = r.x0; col < r.x1; ++col) {
                const TermCell& c = p.at(col, row);
                TermCell& was =
                    term.put[static_cast<size_t>(row) * static_cast<size_t>(p.cols()) + static_cast<size_t>(col)];
                if (c == was) continue;
                was = c;
                put_cell(p.y0() + row, p.x0() + col, c.ch, c.fg, c.bg);
            }
}

// Returns whether the cursor is shown.
bool place_cursor(const Screen& s) {
    int col = 0, row = 0;
    const bool visible = term.picture.cursor(s, col, row);
    if (visible) move(row, col);
    curs_set(visible ? 1 : 0);
    return visible;
}

// Brings the terminal up to date with `r` of `s`, or with all of it after a change of layout
// (the mode, the terminal's size, the text screen's blank rows, the zoom's view) and after a stop.
void draw(const Screen& s, Rect r) {
    if (term.picture.lay_out(s, area_for(s)) || term.redraw) {
        drop_pixel_canvas();
        r = {0, 0, s.view_width(), s.view_height()};
        erase();
        clearok(curscr, TRUE);  // nothing left of a picture that ncurses did not draw
        term.put.assign(static_cast<size_t>(term.picture.cols()) * static_cast<size_t>(term.picture.rows()), unput);
        term.redraw = false;
    }
    const bool any = !r.empty();
    const bool symbols = s.mode == Mode::text || term.pixels == Pixels::none;
    if (s.mode == Mode::text && !term.picture.fits())
        draw_too_small();
    else if (any && symbols)
        put_cells(term.picture.draw(s, r));
    // The zoom's note in the picture's bottom row, or in pixels (which cover the cells) below it.
    if (s.mode == Mode::graphics && term.zoom > 1) {
        std::string note = " ";
        note += zoom_note();
        note += ' ';
        const CellPicture& p = term.picture;
        attrset(A_REVERSE);
        mvaddnstr(std::min(LINES - 1, p.y0() + p.rows() - (symbols ? 1 : 0)), p.x0(), note.c_str(), p.cols());
        attrset(A_NORMAL);
    }
    if (term.panel) draw_panel();
    const bool cursor = place_cursor(s);
    refresh();
    if (cursor) shape_cursor(term.shape);
    if (!symbols && any) {
        const CellPicture& p = term.picture;
        draw_pixels(s, p.view(), p.x0(), p.y0(), p.cols(), p.rows(), term.cell_w, term.cell_h, getcury(curscr),
                    getcurx(curscr));
    }
}

// ---- Keys ----

// F2 and F3 are the host's; every other key's values go to the program.
void deliver(const KeyValues& values) {
    const bool function = values.count == 2 && values.value[0] == 0;
    if (function && values.value[1] == scan_code(Key::f2, Modifiers{})) {
        term.panel = !term.panel;
        term.redraw = true;
        return;
    }
    if (function && values.value[1] == scan_code(Key::f3, Modifiers{})) {
        term.zoom = term.zoom == 4 ? 1 : term.zoom * 2;
        term.redraw = true;
        return;
    }
    for (int i = 0; i < values.count; ++i) term.pending.push_back(values.value[i]);
}

// ---- Taking the terminal over ----

// After a stop: the terminal taken back, at its size now, and drawn again.
void take_over_again() {
    take_back();
    read_size();
    term.redraw = true;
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
    const bool sized = own_size(ws);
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

// What open set up around ncurses: the signals, the pipe, libchafa's objects.
void release() {
    release_signals(term.wake_read);
    term.wake_read = -1;
    free_pixels();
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
    if (!keep_modes()) {
        std::fprintf(stderr, "dravenok: the terminal's modes cannot be read\n");
        return false;
    }
    setlocale(LC_CTYPE, "");  // only the characters: numbers stay in the C locale
    // Ours before ncurses starts, so that it leaves these signals alone.
    term.wake_read = catch_signals();
    if (term.wake_read < 0) {
        std::fprintf(stderr, "dravenok: no pipe for the terminal's signals\n");
        return false;
    }
    term.screen = start_ncurses();
    if (!term.screen) {
        const char* name = std::getenv("TERM");
        std::fprintf(stderr, "dravenok: ncurses cannot use the terminal TERM=%s\n", name ? name : "");
        release();
        return false;
    }
    // Raw but for the signal keys: Ctrl+C, Ctrl+\\ and Ctrl+Z interrupt, quit and stop as
    // anywhere; Ctrl+S, Ctrl+Q and Ctrl+V stay keys.
    raw();
    cbreak();
    noecho();
    nonl();                // Enter is 13
    keypad(stdscr, TRUE);  // the terminal's keypad mode only: the bytes go to the decoder
    typeahead(-1);         // the run shows no screen while keys wait: ncurses need not poll for them
    hold_reports(true);    // a message written now would be painted over and lost
    term.pixels = Pixels::none;
    read_size();    // the terminal's own, whatever LINES and COLUMNS say
    take_charge();  // from here on, every way out gives the terminal back
    term.input_size = term.input_next = 0;
    if (term.want_pixels) {
        std::string typed;
        term.pixels = detect_pixels(typed);  // with the terminal's echo off: its answers are not shown
        term.input_size = std::min(typed.size(), sizeof term.input);
        std::memcpy(term.input, typed.data(), term.input_size);
    }
    prepare_reset(term.all_rows, end_image(term.pixels));  // which ends an image cut short, where there are images
    start_colours();
    term.unicode = std::string(nl_langinfo(CODESET)) == "UTF-8";
    term.keys = TerminalKeys(term.unicode);
    const char* shape = tigetstr("Ss");
    term.shape = valid(shape) && valid(tigetstr("Se")) ? tiparm(shape, 3) : "";  // a blinking underline, as on the PC
    keep_shape_reset(tigetstr("Se"));
    term.redraw = true;
    term.picture = {};
    term.zoom = 1;
    return true;
}

void terminal_show(const Screen& s, Rect changed) {
    term.shown = &s;
    draw(s, changed);
}

// A key value not yet come.
constexpr int no_key = -100;

// The next key value; when not `block`, only from what has come without waiting (no_key where
// that gives none, and nothing taken from the keys). Keys typed ahead are all taken before the
// screen is shown: a paste of many keys costs only the program's work, and an Esc behind it
// ends the program at once.
int next_key(bool block) {
    while (term.pending.empty()) {
        if (continued) take_over_again();
        if (resized) {
            resized = 0;
            read_size();
            term.redraw = true;
        }
        if (term.input_next < term.input_size) {
            deliver(term.keys.feed(term.input[term.input_next++]));
            continue;
        }
        // With a sequence open, a wait that ends with no byte ends it (Esc alone is the key Esc).
        const int wait =
            term.keys.waiting() ? static_cast<int>(std::max(0LL, term.input_deadline - monotonic_ms())) : -1;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {term.wake_read, POLLIN, 0}};
        // Where nothing is to be done before a wait without end, the wait itself finds what came.
        const bool only_wait = block && wait < 0 && !(term.redraw && term.shown) && !trace_file;
        int ready = poll(fds, 2, only_wait ? -1 : 0);
        if (ready == 0 && wait != 0) {
            if (!block) return no_key;
            if (term.redraw && term.shown) draw(*term.shown, {});  // resized, continued, F2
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
            if (block) report("dravenok: the terminal is gone");  // else the wait says it
            return key_lost;
        }
    }
    const int key = term.pending.front();
    if (block) term.pending.pop_front();
    return key;
}

bool terminal_keys_waiting() { return next_key(false) != no_key; }

int terminal_wait_key() { return next_key(true); }

}  // namespace

const Host dravenok_host = {terminal_available, terminal_open,     terminal_close, terminal_keys_waiting,
                            terminal_show,      terminal_wait_key, give_back};

}  // namespace dravenok
