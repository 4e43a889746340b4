// Settings, the run of the program on its host, the key wait, and the ways out.
#include "platform/runtime.h"

#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

#include "platform/console.h"
#include "platform/snapshot.h"
#include "platform/trace.h"

namespace dravenok {

Settings settings;

namespace {

// Standard output of the program, held until the host has given the terminal back.
std::string pending_stdout;

constexpr int fatal_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT};

void on_fatal_signal(int sig) {
    if (settings.host) settings.host->restore_from_signal();
    _exit(128 + sig);
}

// The handlers in force before the run, put back after it (a test or the fuzzer running the
// program in-process keeps its own).
struct sigaction previous[std::size(fatal_signals)];

// SIGSEGV and SIGABRT are caught only where there is a terminal or window to give back, so
// that the sanitizers keep reporting them everywhere else.
void catch_signals(bool catch_faults) {
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(fatal_signals); ++i) {
        const int sig = fatal_signals[i];
        sigaction(sig, catch_faults || (sig != SIGSEGV && sig != SIGABRT) ? &sa : nullptr, &previous[i]);
    }
}

void release_signals() {
    for (size_t i = 0; i < std::size(fatal_signals); ++i) sigaction(fatal_signals[i], &previous[i], nullptr);
}

bool choose(const char* name, const char* value, std::initializer_list<const char*> choices, int& index,
            std::string& error) {
    index = 0;
    for (const char* c : choices) {
        if (std::string(value) == c) return true;
        ++index;
    }
    error = std::string("dravenok: ") + name + " must be one of:";
    for (const char* c : choices) error += std::string(" ") + c;
    return false;
}

#ifndef __EMSCRIPTEN__
// Loads the module of a host from beside the program. Only a host that could run here is
// loaded: SDL2's libraries and glib would otherwise make every start five times slower.
const Host* load_host(const char* name) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return nullptr;
    exe[n] = '\0';
    std::string path(exe);
    path = path.substr(0, path.rfind('/') + 1) + "dravenok-" + name + ".so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return module ? static_cast<const Host*>(dlsym(module, "dravenok_host")) : nullptr;
}
#endif

// The hosts in the order of DRAVENOK_HOST's values; null where it cannot run here.
const Host* find_host(int index) {
#ifndef __EMSCRIPTEN__
    const Host* host = nullptr;
    if (index == 0 && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))) host = load_host("window");
    if (index == 1 && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) host = load_host("terminal");
    if (index == 2) host = &host_headless;
    return host && host->available() ? host : nullptr;
#else
    return index == 2 ? &host_headless : nullptr;
#endif
}

const Host* default_host() {
#ifdef __EMSCRIPTEN__
    return &host_web;  // a browser has the page and nothing else
#else
    for (int index = 0; index < 3; ++index)
        if (const Host* host = find_host(index)) return host;
    return &host_headless;
#endif
}

}  // namespace

bool read_settings(Settings& out, std::string& error) {
    out = Settings{};
    int index;
    if (const char* v = std::getenv("DRAVENOK_HOST")) {
        if (!choose("DRAVENOK_HOST", v, {"window", "terminal", "headless"}, index, error)) return false;
        out.host = find_host(index);
        if (!out.host) {
            error = std::string("dravenok: DRAVENOK_HOST=") + v +
                    (index == 0 ? " needs a display (DISPLAY or WAYLAND_DISPLAY) that can be opened"
                                : " needs standard input and output on a terminal");
            return false;
        }
    }
    if (!out.host) out.host = default_host();
    if (const char* v = std::getenv("DRAVENOK_ADAPTER")) {
        if (!choose("DRAVENOK_ADAPTER", v, {"vga", "ega", "none"}, index, error)) return false;
        out.adapter = static_cast<Adapter>(index);
    }
    if (const char* v = std::getenv("DRAVENOK_SNAPSHOTS")) out.snapshots = v;
    if (const char* v = std::getenv("DRAVENOK_TRACE")) out.trace = v;
    if (const char* v = std::getenv("DRAVENOK_TERMINAL_PIXELS")) {
        if (!choose("DRAVENOK_TERMINAL_PIXELS", v, {"0", "1"}, index, error)) return false;
        out.terminal_pixels = index == 1;
    }
    if (const char* v = std::getenv("DRAVENOK_SCALE")) {
        if (!choose("DRAVENOK_SCALE", v, {"aspect", "integer"}, index, error)) return false;
        out.scale = static_cast<Scale>(index);
    }
    return true;
}

int run_program(int (*entry)()) {
    open_trace(settings.trace);
    open_snapshots(settings.snapshots);
    reset_console();
    pending_stdout.clear();
    int status;
    if (!settings.host->open()) {
        status = 2;
    } else {
        catch_signals(settings.host != &host_headless);
        try {
            status = entry();
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        settings.host->close();
        release_signals();
    }
    std::fwrite(pending_stdout.data(), 1, pending_stdout.size(), stdout);
    std::fflush(stdout);
    close_trace();
    return status;
}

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
    pending_stdout += text;
    return static_cast<int>(text.size());
}

int tolower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

int wait_for_key() {
    take_snapshot(screen);
    settings.host->show(screen);
    int key = settings.host->wait_key();
    if (key == key_end_of_input) {
        std::fprintf(stderr, "dravenok: the keys on standard input ran out\n");
        exit(3);
    }
    if (key == key_quit) exit(0);
    return key;
}

}  // namespace dravenok
