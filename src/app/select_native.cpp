// The native program's hosts: headless built in, the window and the terminal as modules
// beside the program (or in its installed place), loaded only when one could run here, so that
// no other start pays for loading SDL2's libraries or glib (five times slower starts).
// The window needs a display server that answers (hosts/display.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/modules.h"
#include "app/select.h"
#include "hosts/display.h"

namespace dravenok {
namespace {

// The last load_host found no module it could load.
bool load_failed = false;

// The module of a host; null with the reason in `error`.
const Host* load_host(HostName which, std::string& error) {
    const char* name = host_name(which);
    const void* host = load_module(name, "dravenok_host", std::string("the ") + name + " host", error);
    load_failed = !host;
    return static_cast<const Host*>(host);
}

}  // namespace

const Host* find_host(HostName name, const std::string& from, std::string& error) {
    const Host* host = nullptr;
    switch (name) {
        case HostName::window:
            if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) break;
            host = load_host(name, error);
            if (!host) return nullptr;
            if (!answering_display()) host = nullptr;  // asked before SDL2 sees the display
            break;
        case HostName::terminal:
            if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) break;
            host = load_host(name, error);
            if (!host) return nullptr;
            break;
        case HostName::headless: host = &host_headless; break;
    }
    if (host && host->available()) return host;
    const char* term = std::getenv("TERM");
    const std::string named = "dravenok: " + from + "=" + host_name(name);
    error = name == HostName::window ? named + " needs a display (DISPLAY or WAYLAND_DISPLAY) that can be opened"
            : host                   ? named + " cannot use the terminal TERM=" + (term ? term : "") +
                         ": terminfo does not know it or it cannot place the cursor"
                   : named + " needs standard input and output on a terminal";
    return nullptr;
}

// A module that would have been the choice but cannot be loaded is said, so that a copy
// without its modules does not fall back in silence; so is headless where someone at a
// terminal would otherwise wait before a blank screen.
const Host* default_host(HostName* chosen) {
    for (HostName name : {HostName::window, HostName::terminal}) {
        std::string error;
        load_failed = false;
        if (chosen) *chosen = name;
        if (const Host* host = find_host(name, "DRAVENOK_HOST", error)) return host;
        if (load_failed) std::fprintf(stderr, "%s\n", error.c_str());
    }
    if (isatty(STDIN_FILENO)) {
        const char* term = std::getenv("TERM");
        const std::string why =
            !isatty(STDOUT_FILENO) ? std::string("standard output is not a terminal")
                                   : std::string("the terminal TERM=") + (term ? term : "") + " cannot draw the screen";
        std::fprintf(stderr,
                     "dravenok: no display, and %s: running headless, nothing is shown and keys are read from "
                     "standard input (choose a host with --host= or DRAVENOK_HOST=: window, terminal, headless)\n",
                     why.c_str());
    }
    if (chosen) *chosen = HostName::headless;
    return &host_headless;
}

}  // namespace dravenok
