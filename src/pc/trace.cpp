// The call trace: lines built in place in one buffer and written out in large pieces.
#include "pc/trace.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>

#include "system/files.h"
#include "system/report.h"
#include "system/writes.h"

namespace dravenok {

// The open trace. The buffer holds the complete lines not yet written, [0, done), of which
// [0, written) are out, then the line being built, [done, end); a signal handler writes
// [written, done) and nothing else, and every change of `done` other than a line's completion,
// and every write, happens with the signals blocked.
struct TraceSink {
    static constexpr size_t capacity = 64 * 1024;
    int fd = -1;           // non-blocking where it is the trace's own: a reader that takes no more is
                           // waited for with the signals let through
    char path[4096] = "";  // as the messages name it: any path that can be opened fits
    std::atomic<size_t> done{0};
    std::atomic<size_t> written{0};
    size_t end = 0;
    char data[capacity];
};

TraceSink* trace_file = nullptr;

namespace {

TraceSink sink;

// Blocks every signal while the buffer is rearranged, so that a handler never sees it halfway.
class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

    // Waits until `fd` takes more, with the signals as they were meanwhile: one that ends the
    // program ends it while the reader holds the trace up.
    void wait_for_room(int fd) const {
        sigprocmask(SIG_SETMASK, &saved_, nullptr);
        pollfd room = {fd, POLLOUT, 0};
        poll(&room, 1, -1);
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, nullptr);
    }

  private:
    sigset_t saved_;
};

// After a failed write: said once, and tracing ends; the program goes on.
void stop_after_failure(int error) {
    report("dravenok: cannot write the trace to %s: %s", sink.path, std::strerror(error));
    note_failed_output();
    close(sink.fd);
    sink.fd = -1;
    trace_file = nullptr;
}

// Writes [written, done) out, keeping `written` up to date; the error number of a failure,
// after which the file ends in its last whole line.
int write_out(const SignalsBlocked& blocked) {
    const long long start = line_start(sink.fd);
    const char* const from = sink.data + sink.written.load();
    for (size_t at = sink.written.load(), done = sink.done.load(); at < done; at = sink.written.load()) {
        const ssize_t k = write(sink.fd, sink.data + at, done - at);
        if (k > 0)
            sink.written.store(at + static_cast<size_t>(k));
        else if (errno == EAGAIN && k < 0)
            blocked.wait_for_room(sink.fd);
        else if (k == 0 || errno != EINTR) {
            const int error = k == 0 ? EIO : errno;
            cut_back(sink.fd, start, from);
            return error;
        }
    }
    return 0;
}

// Writes out the complete lines and moves the line being built to the front.
void write_done_lines() {
    SignalsBlocked blocked;
    const size_t done = sink.done.load();
    if (sink.fd >= 0 && done > 0)
        if (const int error = write_out(blocked)) stop_after_failure(error);
    std::memmove(sink.data, sink.data + done, sink.end - done);
    sink.end -= done;
    sink.written.store(0);
    sink.done.store(0);
}

// Room for n more bytes of the line being built. A line longer than the whole buffer is
// written out in pieces.
void make_room(size_t n) {
    write_done_lines();
    if (sink.end + n <= TraceSink::capacity) return;
    sink.done.store(sink.end);
    write_done_lines();
}

// Room for n bytes at the end of the line being built; the caller writes them (n at most the
// buffer's size) and moves `end` past what it used.
inline char* reserve(size_t n) {
    if (sink.end + n > TraceSink::capacity) make_room(n);
    return sink.data + sink.end;
}

inline void append(const char* p, size_t n) {
    char* const at = reserve(n);
    if (n > TraceSink::capacity) return;  // one piece longer than the buffer: dropped
    std::memcpy(at, p, n);
    sink.end += n;
}

inline void append(char c) {
    if (sink.end == TraceSink::capacity) make_room(1);
    sink.data[sink.end++] = c;
}

// A short text of the program's own, a name or a separator: byte by byte, cheaper than
// measuring it and calling memcpy.
inline void append(const char* s) {
    for (; *s; ++s) append(*s);
}

}  // namespace

void open_trace(const std::string& path) {
    close_trace();
    if (path.empty()) return;
    const bool standard_output = path == "-";
    std::snprintf(sink.path, sizeof sink.path, "%s", standard_output ? "standard output" : path.c_str());
    const Opened out = open_output(AT_FDCWD, path.c_str(), Output::stream, true);
    if (out.fd < 0) {
        refuse_output("the trace", "cannot write the trace to", standard_output ? sink.path : path.c_str(), out.reason);
        return;
    }
    sink.fd = out.fd;
    // A descriptor of the trace's own waits for its reader with the signals let through; one the
    // program was given (standard output) keeps the blocking its other holders expect.
    if (!out.given) fcntl(sink.fd, F_SETFL, fcntl(sink.fd, F_GETFL) | O_NONBLOCK);
    sink.written.store(0);
    sink.done.store(0);
    sink.end = 0;
    trace_file = &sink;
}

void close_trace() {
    if (sink.fd < 0) return;
    flush_trace();
    if (sink.fd >= 0) close(sink.fd);
    sink.fd = -1;
    trace_file = nullptr;
}

void flush_trace() {
    if (trace_file) write_done_lines();
}

void flush_trace_from_signal() {
    if (!trace_file || sink.fd < 0) return;
    const size_t from = sink.written.load(), done = sink.done.load();
    const long long start = line_start(sink.fd);
    if (const int error = write_last(sink.fd, sink.data + from, done - from)) {
        cut_back(sink.fd, start, sink.data + from);
        // strerror of glibc only looks its text up: no allocation, no lock.
        const char* reason = error == ETIMEDOUT ? "its reader takes no more" : std::strerror(error);
        const char* parts[] = {"dravenok: cannot write the trace to ", sink.path, ": ", reason, "\n"};
        for (const char* part : parts) write_last(STDERR_FILENO, part, std::strlen(part));
    }
    sink.written.store(0);
    sink.done.store(0);
}

TraceLine::TraceLine(const char* name) { append(name); }

TraceLine::~TraceLine() {
    append('\n');
    sink.done.store(sink.end, std::memory_order_release);
}

TraceLine& TraceLine::arg(long long v) {
    // A blank and at most 20 characters, converted in place; the screen's coordinates and
    // sizes, most of the trace's numbers, digit by digit.
    char* const at = reserve(21);
    char* p = at;
    *p++ = ' ';
    if (v >= 0 && v < 1000) {
        const int u = static_cast<int>(v);
        if (u >= 100) *p++ = static_cast<char>('0' + u / 100);
        if (u >= 10) *p++ = static_cast<char>('0' + u / 10 % 10);
        *p++ = static_cast<char>('0' + u % 10);
    } else {
        p = std::to_chars(p, at + 21, v).ptr;
    }
    sink.end = static_cast<size_t>(p - sink.data);
    return *this;
}

// Shortest text that reads back as the same value.
template <class F>
static void append_float(F v) {
    char buf[64];
    buf[0] = ' ';
#ifdef __cpp_lib_to_chars
    auto end = std::to_chars(buf + 1, buf + sizeof buf, v).ptr;
#else
    // A standard library without the floating to_chars (Emscripten's): enough digits to read
    // back as the same value, though not always the fewest.
    auto end =
        buf + 1 +
        std::snprintf(buf + 1, sizeof buf - 1, "%.*g", std::numeric_limits<F>::max_digits10, static_cast<double>(v));
#endif
    append(buf, static_cast<size_t>(end - buf));
}

TraceLine& TraceLine::arg(double v) {
    append_float(v);
    return *this;
}

TraceLine& TraceLine::arg(float v) {
    append_float(v);
    return *this;
}

TraceLine& TraceLine::arg(Quoted s) {
    append(" \"");
    for (const char* p = s.text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
            case '\n': append("\\n"); break;
            case '\r': append("\\r"); break;
            case '\t': append("\\t"); break;
            case '\b': append("\\b"); break;
            case '\\': append("\\\\"); break;
            case '"': append("\\\""); break;
            default:
                if (c < 32 || c >= 127) {
                    const char octal[4] = {'\\', static_cast<char>('0' + (c >> 6)),
                                           static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7))};
                    append(octal, 4);
                } else {
                    append(static_cast<char>(c));
                }
        }
    }
    append('"');
    return *this;
}

TraceLine& TraceLine::arg(Results) {
    append(" ->", 3);
    return *this;
}

TraceLine& TraceLine::word(const char* s) {
    append(' ');
    append(s);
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
            case 'd':
            case 'i':
            case 'c': line.arg(longs ? va_arg(args, long long) : static_cast<long long>(va_arg(args, int))); break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                line.arg(static_cast<long long>(longs ? va_arg(args, unsigned long long) : va_arg(args, unsigned)));
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                line.arg(long_double ? static_cast<double>(va_arg(args, long double)) : va_arg(args, double));
                break;
            case 's': line.arg(Quoted{va_arg(args, const char*)}); break;
            case 'p':
                line.word("pointer");
                (void)va_arg(args, void*);
                break;
            case '\0': return;
            default: break;
        }
    }
}

}  // namespace dravenok
