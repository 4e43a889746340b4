// Whether a display server really answers, asked by hand on its socket with a time limit,
// before any library is let near it: a stale WAYLAND_DISPLAY or DISPLAY, a socket that is no
// display server, or a server that is stopped must mean "no display" quickly, never a hang
// or a crash inside the window's library. The process asks it before it loads the window, and
// the window again before it opens.
#pragma once

namespace dravenok {

// How long a display server has to answer.
constexpr int display_timeout_ms = 400;

// An X server answers at `display` (DISPLAY's form: [host]:number[.screen], local or TCP)
// with a connection setup reply. It is asked for a protocol version it does not have, so that
// it answers without looking at any authorisation (and logs no rejected client).
bool x_server_answers(const char* display, int timeout_ms);

// A Wayland compositor answers at `name` (WAYLAND_DISPLAY: a socket path, absolute or within
// `runtime_dir`) with its registry and the end of a sync request.
bool wayland_server_answers(const char* name, const char* runtime_dir, int timeout_ms);

// The window system a window can be opened on here: "x11" where DISPLAY answers, else
// "wayland" where WAYLAND_DISPLAY does, else null. The display is asked once a process.
const char* answering_display();
// A connection to the X server at `display` set up as an X client's, with the cookie (MIT-MAGIC-
// COOKIE-1) that XAUTHORITY or ~/.Xauthority holds for it, or -1 where the server refuses it or
// has not answered within `timeout_ms`. Asked by hand, with no thread and no X library.
int x_client_connection(const char* display, int timeout_ms);

}  // namespace dravenok
