// The run-time environment around the program: its settings from the environment, the host
// it runs on, the key wait that shows the screen, and every way the program ends. The run-time
// library's `exit` and `printf` live here: `exit` unwinds back to run_program, so that the
// host is always closed and a test or the fuzzer gets control back.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/host.h"

namespace dravenok {

enum class Adapter { vga, ega, none };
// How the window scales the picture: to the 4:3 area of the monitor, or by whole factors only.
enum class Scale { aspect, integer };

struct Settings {
    const Host* host = nullptr;
    Adapter adapter = Adapter::vga;
    std::string snapshots;  // directory, or empty
    std::string trace;      // file, or empty
    bool terminal_pixels = false;  // the terminal host draws the picture in pixels where it can
    Scale scale = Scale::aspect;
};

// Reads DRAVENOK_HOST, DRAVENOK_ADAPTER, DRAVENOK_SNAPSHOTS, DRAVENOK_TRACE,
// DRAVENOK_TERMINAL_PIXELS and DRAVENOK_SCALE. On a value that is not one of its choices
// returns false with a one-line message in `error`.
bool read_settings(Settings& out, std::string& error);

// The settings of the current run.
extern Settings settings;

// Runs `entry` on `settings.host` and returns the exit status: what `entry` returned, or the
// status passed to `exit`. Opens the trace and the snapshot directory first and closes the
// host last, whatever way the program ends.
int run_program(int (*entry)());

// The thrown form of `exit`; only run_program catches it.
struct ProgramExit {
    int status;
};

// The run-time library's exit: ends the program with this status.
[[noreturn]] void exit(int status);

// The run-time library's printf: standard output, written once the host has let go of it.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style formatting into a string.
std::string vformat(const char* format, va_list args);

// The run-time library's tolower, in the PC's C locale: only "A" to "Z" change.
int tolower(int c);

// The key wait: shows the screen (and takes a snapshot), then blocks for the next key value
// 0-255. When no key will ever come the program ends: status 3 when the input ran out, 0 when
// the user closed the window.
int wait_for_key();

}  // namespace dravenok
