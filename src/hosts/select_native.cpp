// The native program's hosts: headless built in, the window and the terminal as modules
// beside the program, loaded only when one could run here, so that no other start pays for
// loading SDL2's libraries or glib (they would make every start five times slower). The
// window needs a display server that answers (hosts/display.h).
#include <dlfcn.h>
#include <unistd.h>

#include "hosts/display.h"
#include "hosts/select.h"

namespace dravenok {
namespace {

// The module of a host from beside the program; null with the loader's message in `error`.
const Host* load_host(const char* name, std::string& error) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        error = "dravenok: the program's own location cannot be read";
        return nullptr;
    }
    exe[n] = '\0';
    std::string path(exe);
    path = path.substr(0, path.rfind('/') + 1) + "dravenok-" + name + ".so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const Host* host = module ? static_cast<const Host*>(dlsym(module, "dravenok_host")) : nullptr;
    if (!host) error = std::string("dravenok: the ") + name + " host cannot be loaded: " + dlerror();
    return host;
}

}  // namespace

const Host* find_host(HostName name, std::string& error) {
    const Host* host = nullptr;
    switch (name) {
        case HostName::window:
            if (!answering_display()) break;  // asked before SDL2 is even loaded
            host = load_host("window", error);
            if (!host) return nullptr;
            break;
        case HostName::terminal:
            if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) break;
            host = load_host("terminal", error);
            if (!host) return nullptr;
            break;
        case HostName::headless: host = &host_headless; break;
    }
    if (host && host->available()) return host;
    error = name == HostName::window ? "dravenok: DRAVENOK_HOST=window needs a display (DISPLAY or WAYLAND_DISPLAY) that can be opened"
                                     : "dravenok: DRAVENOK_HOST=terminal needs standard input and output on a terminal";
    return nullptr;
}

const Host* default_host() {
    std::string ignored;
    for (HostName name : {HostName::window, HostName::terminal})
        if (const Host* host = find_host(name, ignored)) return host;
    return &host_headless;
}

}  // namespace dravenok
