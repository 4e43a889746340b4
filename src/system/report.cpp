// Reports, held or written at once, the failed outputs, and formatting into a string.
#include "system/report.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "system/writes.h"

namespace dravenok {
namespace {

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

}  // namespace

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

}  // namespace dravenok
