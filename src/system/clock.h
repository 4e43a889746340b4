// The one clock of the process's waits and recordings: the monotonic clock.
#pragma once

namespace dravenok {

// Nanoseconds and milliseconds of the monotonic clock, the one clock of the process's waits and
// recordings. Async-signal-safe.
long long monotonic_ns();
inline long long monotonic_ms() { return monotonic_ns() / 1000000; }

}  // namespace dravenok
