// exit, printf, tolower and the keyboard hook.
#include "pc/runtime.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "pc/trace.h"

namespace dravenok {
namespace {

std::string printed;

int no_keyboard() { exit(3); }

KeyboardRead keyboard = no_keyboard;

bool failed_output = false;

// The reports held while a host shows the program on the terminal, in a fixed store that a
// signal handler can write out; a line that no longer fits is dropped.
struct HeldReports {
    bool holding = false;
    char text[16384];
    std::atomic<size_t> size{0};
};
HeldReports held;
std::string last_line;  // the last report

void write_to_stderr(const char* p, size_t n) { write_all(STDERR_FILENO, p, n); }

// When the last writes' time is up (the monotonic clock's milliseconds).
volatile long long last_writes_end = 0;

}  // namespace

int write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return errno;
        if (k == 0) return EIO;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return 0;
}

// From the C library: std::chrono's clock would be the only call of a start into that part of
// libstdc++'s code, and bring its pages in.
long long monotonic_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

void start_last_writes() { last_writes_end = monotonic_ms() + last_writes_ms; }

int write_last(int fd, const char* p, size_t n) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return errno;
    // The file description may be shared (a terminal with the shell): non-blocking only meanwhile.
    const bool blocking = !(flags & O_NONBLOCK);
    if (blocking) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    while (n > 0) {
        const ssize_t k = write(fd, p, n);
        if (k > 0) {
            p += k;
            n -= static_cast<size_t>(k);
            continue;
        }
        if (k == 0) error = EIO;
        else if (errno == EINTR) continue;
        else if (errno != EAGAIN) error = errno;
        const long long left = last_writes_end - monotonic_ms();
        if (!error && left <= 0) error = ETIMEDOUT;
        if (error) break;
        pollfd room = {fd, POLLOUT, 0};
        poll(&room, 1, static_cast<int>(left));
    }
    if (blocking) fcntl(fd, F_SETFL, flags);
    return error;
}

// The whole line, however long its paths: the reason comes last.
void report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = vformat(format, args);
    va_end(args);
    last_line = line;
    line += '\n';
    if (!held.holding) return write_to_stderr(line.data(), line.size());
    const size_t used = held.size.load();
    if (used + line.size() > sizeof held.text) return;
    std::copy(line.begin(), line.end(), held.text + used);
    held.size.store(used + line.size());
}

void note_failed_output() { failed_output = true; }

bool take_failed_output() {
    const bool failed = failed_output;
    failed_output = false;
    return failed;
}

std::string last_report() { return last_line; }

void hold_reports(bool hold) {
    if (!hold) {
        write_to_stderr(held.text, held.size.load());
        held.size.store(0);
    }
    held.holding = hold;
}

void write_held_reports_from_signal() { write_last(STDERR_FILENO, held.text, held.size.load()); }

void exit(int status) {
    trace("exit", status);
    throw ProgramExit{status};
}

std::string vformat(const char* format, va_list args) {
    char small[256];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (n >= static_cast<int>(sizeof small)) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    } else if (n > 0) {
        text.assign(small, static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    if (trace_file) {
        va_start(args, format);
        trace_format_call("printf", format, args);
        va_end(args);
    }
    printed += text;
    return static_cast<int>(text.size());
}

std::string take_printed() {
    std::string out;
    out.swap(printed);
    return out;
}

int tolower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

void set_keyboard(KeyboardRead read) { keyboard = read ? read : no_keyboard; }

int read_keyboard() { return keyboard(); }

}  // namespace dravenok
