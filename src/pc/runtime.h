// The small run-time library pieces the program calls: exit, printf, tolower and the keyboard
// read. The PC knows nothing of what shows it: the keyboard read asks a hook that whoever runs
// the program installs first, and printf's output waits in memory until that runner takes it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace dravenok {

// The thrown form of `exit`: whoever runs the program catches it and ends the run with
// `status`, after giving back its screen.
struct ProgramExit {
    int status;
};

// The run-time library's exit: ends the program with this status.
[[noreturn]] void exit(int status);

// The run-time library's printf. Its output is kept until take_printed() fetches it, so that
// it reaches standard output only once the screen has been given back.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Everything printf wrote since the last call; the store is empty afterwards.
std::string take_printed();

// A message for the user: one line on standard error, written at once, or while reports are
// held (a host shows the program on the terminal) kept until they are released.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The last line reported (without its line end), for a host that shows it in its window too.
std::string last_report();
// Holds the reports from now on (true), or writes out the held ones and stops holding (false).
void hold_reports(bool hold);
// Writes out the held reports from a signal handler that ends the process: async-signal-safe.
void write_held_reports_from_signal();

// An output the run was asked for (the snapshots, the trace, a recording, a screenshot) has
// failed: the run that would end with 0 ends with failed_output_status instead.
void note_failed_output();
// Whether one has failed since the last call, which forgets it.
bool take_failed_output();
constexpr int failed_output_status = 5;

// Writes all of [p, p + n) to `fd`, going on after interruptions; the error number of a
// failure (EIO for a write that makes no progress), else 0. Async-signal-safe.
int write_all(int fd, const char* p, size_t n);

// Nanoseconds and milliseconds of the monotonic clock, the one clock of the process's waits and
// recordings. Async-signal-safe.
long long monotonic_ns();
inline long long monotonic_ms() { return monotonic_ns() / 1000000; }

// The way out from a signal writes its last bytes (the terminal's reset, the held reports, the
// trace's last lines) within this many milliseconds in all, counted from start_last_writes,
// so that an output nobody reads (a stalled link, a stopped terminal client, a pipe whose
// reader reads no more) cannot keep the program from ending.
constexpr int last_writes_ms = 500;
// Starts the time the last writes have. Async-signal-safe.
void start_last_writes();
// Writes all of [p, p + n) to `fd` without blocking, waiting for room in it only until the
// last writes' time is up; `fd`'s own mode is left as it was. The error number of a failure
// (ETIMEDOUT when the time ran out first), else 0. Async-signal-safe.
int write_last(int fd, const char* p, size_t n);

// printf-style formatting into a string.
std::string vformat(const char* format, va_list args);

// The run-time library's tolower, in the PC's C locale: only "A" to "Z" change.
int tolower(int c);

// The keyboard: blocks for the next key value 0-255 (a character code, or 0 and then a scan
// code). It may also end the program through `exit` when no key will ever come.
using KeyboardRead = int (*)();
// Installs the keyboard read; until one is installed every read ends the program (3).
void set_keyboard(KeyboardRead read);
// The next key from the installed keyboard read.
int read_keyboard();

}  // namespace dravenok
