// Whole writes, and the last writes against the time left.
#include "system/writes.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "system/clock.h"

namespace dravenok {
namespace {

// When the last writes' time is up (the monotonic clock's milliseconds).
volatile long long last_writes_end = 0;

}  // namespace

int write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return errno;
        if (k == 0) return EIO;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return 0;
}

void start_last_writes() { last_writes_end = monotonic_ms() + last_writes_ms; }

int write_last(int fd, const char* p, size_t n) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return errno;
    // The file description may be shared (a terminal with the shell): non-blocking only meanwhile.
    const bool blocking = !(flags & O_NONBLOCK);
    if (blocking) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    while (n > 0) {
        const ssize_t k = write(fd, p, n);
        if (k > 0) {
            p += k;
            n -= static_cast<size_t>(k);
            continue;
        }
        if (k == 0)
            error = EIO;
        else if (errno == EINTR)
            continue;
        else if (errno != EAGAIN)
            error = errno;
        const long long left = last_writes_end - monotonic_ms();
        if (!error && left <= 0) error = ETIMEDOUT;
        if (error) break;
        pollfd room = {fd, POLLOUT, 0};
        poll(&room, 1, static_cast<int>(left));
    }
    if (blocking) fcntl(fd, F_SETFL, flags);
    return error;
}

}  // namespace dravenok
