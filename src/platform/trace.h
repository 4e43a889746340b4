// The call trace: one line per call the program makes into the graphics layer, the console and
// the run-time library, written as the call happens: the name, the arguments as passed, and the
// results after " -> ". When no trace is open a call costs one test of a pointer.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <type_traits>

namespace dravenok {

extern FILE* trace_file;  // null when tracing is off

// Opens FILE for the trace; a failure is reported once on stderr and the program goes on.
void open_trace(const std::string& path);
void close_trace();

// A string argument, written in double quotes with C escapes.
struct Quoted {
    const char* text;
};
// Separates the arguments from the results.
struct Results {};

class TraceLine {
public:
    explicit TraceLine(const char* name);
    TraceLine(const TraceLine&) = delete;
    TraceLine& operator=(const TraceLine&) = delete;
    ~TraceLine();
    TraceLine& arg(long long v);
    TraceLine& arg(double v);
    TraceLine& arg(float v);
    TraceLine& arg(Quoted s);
    TraceLine& arg(Results);
    TraceLine& word(const char* s);  // written as it stands

private:
    std::string text_;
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

template <class... A>
inline void trace(const char* name, A... args) {
    if (!trace_file) return;
    TraceLine line(name);
    (trace_arg(line, args), ...);
}

}  // namespace dravenok
