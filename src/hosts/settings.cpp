// The settings of a run from the environment.
#include "hosts/settings.h"

#include <cstdlib>
#include <initializer_list>

#include "hosts/select.h"

namespace dravenok {
namespace {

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

// A setting that names a file or directory: unset leaves `out` empty, an empty one is an error.
bool path(const char* name, const char* what, std::string& out, std::string& error) {
    const char* v = std::getenv(name);
    if (!v) return true;
    out = v;
    if (!out.empty()) return true;
    error = std::string("dravenok: ") + name + " must name " + what;
    return false;
}

}  // namespace

bool read_settings(Settings& out, std::string& error) {
    out = Settings{};
    int index;
    if (const char* v = std::getenv("DRAVENOK_HOST")) {
        if (!choose("DRAVENOK_HOST", v, {"window", "terminal", "headless"}, index, error)) return false;
        out.host = find_host(static_cast<HostName>(index), error);
        if (!out.host) return false;
    } else {
        out.host = default_host();
    }
    if (const char* v = std::getenv("DRAVENOK_ADAPTER")) {
        if (!choose("DRAVENOK_ADAPTER", v, {"vga", "ega", "none"}, index, error)) return false;
        out.adapter = static_cast<Adapter>(index);
    }
    if (!path("DRAVENOK_SNAPSHOTS", "a directory", out.snapshots, error)) return false;
    if (!path("DRAVENOK_TRACE", "a file", out.trace, error)) return false;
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

}  // namespace dravenok
