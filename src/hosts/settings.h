// The settings of a run, read from the environment: the host, the adapter, the snapshot
// directory, the trace file and the hosts' own choices.
#pragma once

#include <string>

#include "pc/screen.h"

namespace dravenok {

struct Host;

// How the window scales the picture: to the 4:3 area of the monitor, or by whole factors only.
enum class Scale { aspect, integer };

struct Settings {
    const Host* host = nullptr;
    Adapter adapter = Adapter::vga;
    std::string snapshots;  // directory, or empty
    std::string trace;      // file, or empty
    bool terminal_pixels = false;  // the terminal host draws the picture in pixels where it can
    Scale scale = Scale::aspect;
    std::string record;     // GIF file recording the screen, or empty
    int record_delay = 0;   // ms per recorded frame, 20-5000; 0: the real time between key waits
};

// Reads DRAVENOK_HOST, DRAVENOK_ADAPTER, DRAVENOK_SNAPSHOTS, DRAVENOK_TRACE,
// DRAVENOK_TERMINAL_PIXELS, DRAVENOK_SCALE, DRAVENOK_RECORD and DRAVENOK_RECORD_DELAY, and picks the host (unset: the first that can
// run here). On a value that is not one of its choices, or a host that cannot run, returns
// false with a one-line message in `error`.
bool read_settings(Settings& out, std::string& error);

}  // namespace dravenok
