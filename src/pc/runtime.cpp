// exit, printf, tolower and the keyboard hook.
#include "pc/runtime.h"

#include <cstdarg>

#include "pc/trace.h"
#include "system/report.h"

namespace dravenok {
namespace {

std::string printed;

int no_keyboard() { exit(3); }

KeyboardRead keyboard = no_keyboard;

}  // namespace

void exit(int status) {
    trace("exit", status);
    // Thrown rather than ending the process, so destructors run on the way up to the catcher.
    throw ProgramExit{status};
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    if (trace_file) {
        // Formatting may have used up the argument list, so it is started afresh for the trace.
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

// Null puts no_keyboard back, so `keyboard` is never null and read_keyboard can call it unchecked.
void set_keyboard(KeyboardRead read) { keyboard = read ? read : no_keyboard; }

int read_keyboard() { return keyboard(); }

}  // namespace dravenok
