// Writes that go on after interruptions, and the last writes of a way out from a signal, which
// have a time limit in all so that an output nobody reads cannot keep the program from ending.
#pragma once

#include <cstddef>

namespace dravenok {

// Writes all of [p, p + n) to `fd`, going on after interruptions; the error number of a
// failure (EIO for a write that makes no progress), else 0. Async-signal-safe.
int write_all(int fd, const char* p, size_t n);

// The way out from a signal writes its last bytes (the terminal's reset, the held reports, the
// trace's last lines) within this many milliseconds in all, counted from start_last_writes,
// so that an output nobody reads (a stalled link, a stopped terminal client, a pipe whose
// reader reads no more) cannot keep the program from ending.
constexpr int last_writes_ms = 500;
// Starts the time the last writes have. Async-signal-safe.
void start_last_writes();
// Writes all of [p, p + n) to `fd` without blocking, waiting for room in it only until the
// last writes' time is up; `fd`'s own mode is left as it was. The error number of a failure
// (ETIMEDOUT when the time ran out first), else 0. Async-signal-safe.
int write_last(int fd, const char* p, size_t n);

}  // namespace dravenok
