// The monotonic clock, from the C library.
#include "system/clock.h"

#include <time.h>

namespace dravenok {

// From the C library: std::chrono's clock would be the only call of a start into that part of
// libstdc++'s code, and bring its pages in.
long long monotonic_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

}  // namespace dravenok
