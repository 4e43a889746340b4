// The seam between the PC and whatever shows it: a window, a terminal, a web page, or nothing
// at all. A host converts the video memory for its output and delivers key values exactly as
// the PC's keyboard read did: a character code 1-255, or 0 and then a scan code.
// Each host is one file; the build decides which ones a binary holds or finds beside it.
#pragma once

#include <string>

#include "pc/screen.h"

namespace dravenok {

// How the window scales the picture: to the 4:3 area of the monitor, or by whole factors only.
enum class Scale { aspect, integer };

// What a host is opened with; each reads its own.
struct HostOptions {
    bool terminal_pixels = false;  // the terminal draws the picture in pixels where it can
    Scale scale = Scale::aspect;   // the window's
    std::string screenshots;       // the window's folder for F12 and F11, or empty for the pictures folder
    int record_delay = 0;          // ms per frame of the window's F11 recording; 0: the real time
};

constexpr int key_end_of_input = -1;  // no key will ever come (headless input ran out)
constexpr int key_quit = -2;          // the user closed the program's window
constexpr int key_lost = -3;          // the host lost its input or its window; it has said why

// Showing the screen. The run owns the changed rectangle (Screen::dirty): at each key wait the
// numbers, the snapshot and the recording take the screen as it is; then, unless keys_waiting,
// the host is handed the screen and all that changed since it was last shown; then the run
// clears the rectangle and calls wait_key. A host converts what it is handed and never clears
// the rectangle; when its own output needs it (exposed, resized), it may redraw all of the
// screen it was last handed.
struct Host {
    // True where this host can run here (a display to open, a terminal to use).
    bool (*available)();
    // Takes over the output; on failure prints one line to stderr and returns false.
    bool (*open)(const HostOptions& options);
    // Gives the output back as it was found. Safe to call when open failed or twice.
    void (*close)();
    // True when wait_key would return at once: a key value is ready, or no key will come. It may
    // take in the input that has arrived; it never blocks.
    bool (*keys_waiting)();
    // Shows `s`, of which only `changed` (inside its view) differs from what it was last handed:
    // all of the view at a run's first show and after a change of mode or size; empty when
    // nothing did (what the host shows beside the screen, its numbers, is brought up to date).
    void (*show)(const Screen& s, Rect changed);
    // Blocks until the next key value 0-255, or key_end_of_input / key_quit / key_lost. Before
    // it blocks for the user (not while keys are waiting) it writes out the trace (flush_trace).
    int (*wait_key)();
    // Called from a fatal-signal handler: restores the user's terminal, async-signal-safe only.
    void (*restore_from_signal)();
};

extern const Host host_headless;
extern const Host host_web;  // in the web page's build only

// The window and the terminal hosts are modules of their own (dravenok-window.so,
// dravenok-terminal.so beside the program), loaded only when chosen; each exports its table
// under this name.
extern "C" {
extern const Host dravenok_host;
}

// Ends the process at once with `status`, from inside a host's library where no exception may
// pass (a lost display), after what the process installed at start has written out its last
// words (set_end_run); without it, at once.
[[noreturn]] void end_run_now(int status);
// What end_run_now runs first, installed by whoever runs the program on a host; null for none.
// It may end the process itself.
using EndRun = void (*)(int status);
void set_end_run(EndRun end);

// Headless input from memory instead of standard input (tests and the fuzzer); data null
// with size 0 goes back to standard input.
void set_headless_input(const unsigned char* data, unsigned long size);

}  // namespace dravenok
