// The choice of a host among those the build has: one file per build implements this (the
// native program loads its window and terminal hosts as modules; the web page has only itself).
#pragma once

#include <string>

#include "hosts/host.h"

namespace dravenok {

// The hosts DRAVENOK_HOST can name, in its order of values.
enum class HostName { window, terminal, headless };

// The named host where it can run here; else null, with the one-line reason in `error`.
const Host* find_host(HostName name, std::string& error);

// The host of a run that names none: the first of window, terminal, headless that can run.
const Host* default_host();

}  // namespace dravenok
