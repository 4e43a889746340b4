// Whether a display server really answers, asked by hand on its socket with a time limit,
// before any library is let near it: a stale WAYLAND_DISPLAY or DISPLAY, a socket that is no
// display server, or a server that is stopped must mean "no display" quickly, never a hang
// or a crash inside the window's library. The answer, answering_display, is declared in the
// hosts' seam, for the window.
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

}  // namespace dravenok
