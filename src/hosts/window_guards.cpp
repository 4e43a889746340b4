// The window's guards against its X server (window_guards.h).
#include "hosts/host.h"
#include "system/report.h"

// Last: Xlib's macros (CursorShape, None, ...) would clash with the names above.
#include "hosts/window_guards.h"

namespace dravenok {

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

int on_display_lost(Display*) {
    report("dravenok: the connection to the display was lost");
    end_run_now(4);
}

}  // namespace dravenok
