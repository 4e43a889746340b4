// The window's guards against its X server: Xlib's handlers for a request that failed and for
// a connection that is gone, which the window installs before SDL starts. Include it after
// Xlib's header, whose macros would clash with names before it.
#pragma once

#include <X11/Xlib.h>

namespace dravenok {

// A request that failed is ignored: one about a window another client has just destroyed
// fails harmlessly, where Xlib's own handler would end the program (status 1).
int ignore_x_error(Display*, XErrorEvent*);

// The connection to the X server is gone (the server ended, or killed this client): said, and
// the run ends at once with status 4. Xlib allows no return, and SDL has no way back.
[[noreturn]] int on_display_lost(Display*);

}  // namespace dravenok
