// The window host's parts, for its own files only: the window on its screens (window_place.cpp),
// the picture, the numbers' panel and the recording's mark drawn into it (window_draw.cpp) and
// its keys by name (window_keys.cpp). The host itself (window.cpp) holds the window's state,
// its own keys, its events, and opens and closes it. Include it after every other header.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>

#include "hosts/host.h"
#include "keys/keymap.h"
#include "pc/screen.h"
#include "pictures/scale.h"

// Last: its macros (CursorShape, None, ...) would clash with the names above.
#include <X11/Xlib.h>

namespace dravenok::window {

// The keys waiting for the program, at most.
constexpr int queue_size = 256;

// The one window and all it keeps, back to its start on every open and close.
struct Window {
    SDL_Window* window = nullptr;
    const Screen* screen = nullptr;  // the screen last handed to show, for redraws and the window's own keys
    bool whole = true;               // the next drawing redraws the whole window
    bool closed = false;
    bool destroyed = false;        // another program destroyed the window
    unsigned long x_window = 0;    // the window's X id, under X11
    Display* x_display = nullptr;  // and its connection
    int max_w = 0, max_h = 0;      // the largest size drawn: the screen's, which bounds the memory
    Scale scale = Scale::aspect;
    bool typing = true;  // the text of the last key press gives values

    // The picture as last drawn: the window's surface and the screen it was laid out for.
    SDL_Surface* surface = nullptr;
    int surface_w = 0, surface_h = 0;
    Mode mode = Mode::text;
    int view_w = 0, view_h = 0;
    int shown_w = 0, shown_h = 0;  // the window's size as the display has it
    Scaler scaler;                 // the picture's place and scaling in its destination,
    int picture_x = 0;             // which starts this far right in the window
    bool marking = false;          // laid out for a recording in full screen
    SDL_Rect mark{};               // and its mark's place (empty where it had no room)
    // F2's panel of numbers at the right edge: open, its font's whole factor, how much wider
    // the window was made for it (0: the picture gave it room), and how far left it was moved
    // to stay on the screen, to where (x).
    bool panel = false;
    int panel_factor = 1, panel_grown = 0, panel_shift = 0, panel_x = 0;
    std::array<uint32_t, 16> lut{};  // PC colour -> the window's pixel

    // F11's recording: its file, and the delay asked for (0: real time).
    std::string recording;
    int record_delay = 0;

    std::array<int, queue_size> keys{};
    int key_head = 0, key_count = 0;

    std::string screenshots;   // the folder asked for, or empty for the pictures folder
    std::string title;         // as last set
    bool hint = true;          // the title tells the window's own keys, until the first key press
    std::string message;       // shown in the title instead of the screen's state until message_until
    Uint32 message_until = 0;  // 0: no message
    Uint32 pointer_until = 0;  // when the resting pointer hides; 0: it is hidden, or no timer runs
};
extern Window win;

// ---- The window on its screens (window_place.cpp) ----

// The window's place on the screens and its size as the display has them.
SDL_Rect window_rect();
// The part of the screen under `r` that a window may take.
SDL_Rect usable_area(const SDL_Rect& r);
// The frame a window manager puts around the window: top, left, bottom, right; 0 without one.
std::array<int, 4> frame();
// Along one axis: where a window that starts at `at`, `length` long with `before` and `after`
// of frame, starts once moved into [from, from + room).
int moved_into(int at, int length, int before, int after, int from, int room);
// Moves the window, its frame included, into its screen, smaller where it is larger than that.
void keep_on_screen();
// Sets win.max_w and win.max_h: the size of all the screens together, at least the smallest window.
void find_maximum_size();
// The first window's place and size on the usable desktop.
SDL_Rect first_place();

// ---- The picture drawn (window_draw.cpp) ----

// The panel's width in window pixels, 0 when it is closed.
int panel_width();
// A recording runs and the window is in full screen, where no title shows it.
bool recording_unseen();
// Brings the window up to date with `s`, of which `r` changed, or with everything after a
// change of mode or window. Where it cannot draw now, it draws everything the next time.
void draw(const Screen& s, Rect r);

// ---- The keys (window_keys.cpp) ----

// An SDL key press as the PC's key map reads it.
PressedKey pressed_key(const SDL_Keysym& k);

}  // namespace dravenok::window
