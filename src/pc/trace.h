// The call trace: one line per call the program makes into the graphics layer, the console and
// the run-time library: the name, the arguments as passed, and the results after " -> ".
// Lines are kept in a buffer of 64 KB and written when it is full, when the run flushes it
// (before the program waits for its user, and from a fatal signal's handler) and at close.
// When no trace is open a call costs one test of a pointer.
#pragma once

#include <cstdarg>
#include <string>
#include <type_traits>

namespace dravenok {

struct TraceSink;
extern TraceSink* trace_file;  // null when tracing is off

// Opens FILE for the trace (empty: tracing stays off; "-": standard output). It is opened as
// a stream (system/files.h): a regular file created or emptied and locked for the run, never
// through a symbolic link, a pipe that has a reader, or a device already there. A failure
// (another run's file among them) is reported once with its reason, counts as a failed
// output, and leaves tracing off.
void open_trace(const std::string& path);
// Writes out and closes the trace; tracing is off afterwards.
void close_trace();
// Writes out every complete line kept so far. A failed write cuts the file back to its last
// whole line, is reported once, with its reason, counts as a failed output, and tracing
// stops; the program goes on.
void flush_trace();
// The same from a signal handler that ends the process: async-signal-safe.
void flush_trace_from_signal();

// A string argument, written in double quotes with C escapes.
struct Quoted {
    const char* text;
};
// Separates the arguments from the results.
struct Results {};

// One line of the trace, built in the trace's buffer and complete when it goes out of scope:
// the name, then each argument in the order given, separated by blanks.
class TraceLine {
  public:
    explicit TraceLine(const char* name);
    TraceLine(const TraceLine&) = delete;
    TraceLine& operator=(const TraceLine&) = delete;
    ~TraceLine();
    TraceLine& arg(long long v);
    // The shortest text that reads back as the same value.
    TraceLine& arg(double v);
    TraceLine& arg(float v);
    TraceLine& arg(Quoted s);
    TraceLine& arg(Results);         // " ->"
    TraceLine& word(const char* s);  // written as it stands
};

// The line of a call with a printf-style format: the format, then each argument it converts.
void trace_format_call(const char* name, const char* format, va_list args);

template <class T>
inline void trace_arg(TraceLine& line, T v) {
    if constexpr (std::is_integral_v<T>)
        line.arg(static_cast<long long>(v));
    else
        line.arg(v);
}

// The line of a call `name` with these arguments (integers, floats, Quoted, Results), when
// tracing is on.
template <class... A>
inline void trace(const char* name, A... args) {
    if (!trace_file) return;
    TraceLine line(name);
    (trace_arg(line, args), ...);
}

}  // namespace dravenok
