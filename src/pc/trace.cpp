// The call trace.
#include "pc/trace.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace dravenok {

FILE* trace_file = nullptr;

void open_trace(const std::string& path) {
    close_trace();
    if (path.empty()) return;
    trace_file = std::fopen(path.c_str(), "w");
    if (!trace_file)
        std::fprintf(stderr, "dravenok: cannot write the trace to %s\n", path.c_str());
    else
        std::setvbuf(trace_file, nullptr, _IOLBF, 0);  // whole lines on disk, even when a signal ends the run
}

void close_trace() {
    if (trace_file) std::fclose(trace_file);
    trace_file = nullptr;
}

TraceLine::TraceLine(const char* name) : text_(name) {}

TraceLine::~TraceLine() {
    text_ += '\n';
    std::fputs(text_.c_str(), trace_file);
}

TraceLine& TraceLine::arg(long long v) {
    text_ += ' ';
    text_ += std::to_string(v);
    return *this;
}

// Shortest text that reads back as the same value.
template <class F>
static void append_float(std::string& out, F v) {
    char buf[64];
#ifdef __cpp_lib_to_chars
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
#else
    // A standard library without the floating to_chars (Emscripten's): enough digits to read
    // back as the same value, though not always the fewest.
    auto end = buf + std::snprintf(buf, sizeof buf, "%.*g", std::numeric_limits<F>::max_digits10,
                                   static_cast<double>(v));
#endif
    out += ' ';
    out.append(buf, end);
}

TraceLine& TraceLine::arg(double v) {
    append_float(text_, v);
    return *this;
}

TraceLine& TraceLine::arg(float v) {
    append_float(text_, v);
    return *this;
}

TraceLine& TraceLine::arg(Quoted s) {
    text_ += " \"";
    for (const char* p = s.text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
            case '\n': text_ += "\\n"; break;
            case '\r': text_ += "\\r"; break;
            case '\t': text_ += "\\t"; break;
            case '\b': text_ += "\\b"; break;
            case '\\': text_ += "\\\\"; break;
            case '"': text_ += "\\\""; break;
            default:
                if (c < 32 || c >= 127) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\%03o", c);
                    text_ += buf;
                } else {
                    text_ += static_cast<char>(c);
                }
        }
    }
    text_ += '"';
    return *this;
}

TraceLine& TraceLine::arg(Results) {
    text_ += " ->";
    return *this;
}

TraceLine& TraceLine::word(const char* s) {
    text_ += ' ';
    text_ += s;
    return *this;
}

}  // namespace dravenok

namespace dravenok {

void trace_format_call(const char* name, const char* format, va_list args) {
    TraceLine line(name);
    line.arg(Quoted{format});
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        for (int part = 0; part < 2; ++part) {  // width, then precision
            if (part == 1) {
                if (*p != '.') break;
                ++p;
            }
            if (*p == '*') {
                line.arg(static_cast<long long>(va_arg(args, int)));
                ++p;
            }
            while (*p >= '0' && *p <= '9') ++p;
        }
        int longs = 0;
        bool long_double = false;
        for (; *p && std::strchr("hlLqjzt", *p); ++p) {
            if (*p == 'l') ++longs;
            if (*p == 'L') long_double = true;
        }
        switch (*p) {
            case 'd': case 'i': case 'c':
                line.arg(longs ? va_arg(args, long long) : static_cast<long long>(va_arg(args, int)));
                break;
            case 'u': case 'x': case 'X': case 'o':
                line.arg(static_cast<long long>(longs ? va_arg(args, unsigned long long) : va_arg(args, unsigned)));
                break;
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
                line.arg(long_double ? static_cast<double>(va_arg(args, long double)) : va_arg(args, double));
                break;
            case 's': line.arg(Quoted{va_arg(args, const char*)}); break;
            case 'p': line.word("pointer"); (void)va_arg(args, void*); break;
            case '\0': return;
            default: break;
        }
    }
}

}  // namespace dravenok
