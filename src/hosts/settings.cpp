// The settings of a run from the environment.
#include "hosts/settings.h"

#include <cstdlib>
#include <initializer_list>

#include "hosts/select.h"

namespace dravenok {
namespace {

// Turns the environment into a Settings in one pass, stopping at the first value it refuses with
// the message in `error`. choose matches a value exactly, case included, and gives its position in
// the list, which read_settings casts straight to an enum; so the order of each such list must
// stay that of its enumerators. milliseconds checks the one numeric setting.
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

// Plain decimal digits only: no sign, blank or exponent.
bool milliseconds(const char* value, int lo, int hi, int& out) {
    long n = 0;
    const char* p = value;
    // Stopping once n passes hi keeps a long run of digits from overflowing: with hi 5000, "99999"
    // stops at n = 9999 with a digit left and is refused below.
    for (; *p >= '0' && *p <= '9' && n <= hi; ++p) n = n * 10 + (*p - '0');
    if (p == value || *p || n < lo || n > hi) return false;
    out = static_cast<int>(n);
    return true;
}

}  // namespace

bool read_settings(Settings& out, std::string& error) {
    // Back to the defaults first, so an unset variable leaves its default; a refused value leaves
    // in `out` what was read before it.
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
    // No check for empty here: an empty path means the same as an unset one.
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
    if (const char* v = std::getenv("DRAVENOK_RECORD")) out.record = v;
    if (const char* v = std::getenv("DRAVENOK_RECORD_DELAY")) {
        if (!milliseconds(v, 20, 5000, out.record_delay)) {
            error = "dravenok: DRAVENOK_RECORD_DELAY must be a whole number of milliseconds from 20 to 5000";
            return false;
        }
    }
    return true;
}

}  // namespace dravenok
