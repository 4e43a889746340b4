// The terminal host's parts, for its own files only: giving the terminal back on every way
// out (terminal_rescue.cpp) and the picture in true pixels (terminal_pixels.cpp). The host
// itself (terminal.cpp) converts the cells, reads the keys and takes the terminal over.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>

#include "pc/screen.h"

namespace dravenok::terminal {

// ---- Giving the terminal back (terminal_rescue.cpp) ----

// Whether a terminfo capability is there.
bool valid(const char* cap);

// Flags the signal handlers set, read by the key wait.
extern volatile sig_atomic_t resized, continued;

// The terminal's modes as found are kept; false where they cannot be read.
bool keep_modes();
// Catches SIGWINCH, SIGTSTP and SIGCONT, their handlers waking the key wait through the pipe
// whose read end this returns (-1: no pipe, nothing caught). Before ncurses starts, so that it
// leaves them alone.
int catch_signals();
// Puts the signals' old handlers back and closes the pipe.
void release_signals(int wake_read);
// From here on every way out gives the terminal back.
void take_charge();
// The capability that puts the terminal's own cursor shape back, kept for the way out.
void keep_shape_reset(const char* cap);
// The reset for the terminal's `rows` (all of them, drawn in or not); `end_image` first, which
// ends an image cut short by a signal.
void prepare_reset(int rows, const char* end_image);
// Writes the underline cursor's sequence once, and remembers to undo it.
void shape_cursor(const std::string& shape);
// The one place every way out passes through: close, a fatal signal, a stop. Undoes all that
// the host and ncurses set, async-signal-safe.
void give_back();
// After a stop, once continued: the terminal is the program's again.
void take_back();
// Writes `n` bytes at `p` to the terminal, all of them.
void write_out(const char* p, size_t n);

// ---- Pixels (terminal_pixels.cpp) ----

enum class Pixels { none, sixels, kitty };

// What the terminal shows, asked of it (a short wait for its answers), else judged by libchafa
// from the environment; says so once where it is neither. Bytes typed meanwhile go to `typed`.
Pixels detect_pixels(std::string& typed);
// The sequence that ends an image cut short, for the reset.
const char* end_image(Pixels pixels);
// The screen's `view` as one image at cell x0, y0 of cols x rows cells of cell_w x cell_h
// pixels, written past ncurses; the cursor goes back to cursor_y, cursor_x.
void draw_pixels(const Screen& s, const Rect& view, int x0, int y0, int cols, int rows, int cell_w, int cell_h,
                 int cursor_y, int cursor_x);
// The canvas for a new layout; everything libchafa holds.
void drop_pixel_canvas();
void free_pixels();

}  // namespace dravenok::terminal
