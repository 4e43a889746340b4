// The choice of a host among those the build has: one file per build implements this (the
// native program loads its window and terminal hosts as modules; the web page has only itself).
#pragma once

#include <string>

#include "hosts/host.h"

namespace dravenok {

// The hosts a run can name, in the order of host_names.
enum class HostName { window, terminal, headless };
// Their names, as the option, the variable, --help and the messages spell them, and as the
// build names their modules (dravenok-NAME.so).
constexpr const char* host_names[] = {"window", "terminal", "headless"};
inline const char* host_name(HostName name) { return host_names[static_cast<int>(name)]; }

// The named host where it can run here; else null, with the one-line reason in `error`, which
// names the setting as `from` says it was given ("--host" or "DRAVENOK_HOST").
const Host* find_host(HostName name, const std::string& from, std::string& error);

// The host of a run that names none: the first of window, terminal, headless that can run;
// its name in `chosen` where given.
const Host* default_host(HostName* chosen = nullptr);

}  // namespace dravenok
