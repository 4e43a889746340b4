// The headless host: nothing is shown, every byte of standard input is one key value.
// It is the host of the tests and scripts, so it never blocks on anything but its input.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hosts/host.h"
#include "pc/trace.h"
#include "system/report.h"

namespace dravenok {
namespace {

struct Input {
    const unsigned char* memory = nullptr;  // in-memory keys, when set
    unsigned long size = 0;
    unsigned long pos = 0;
    unsigned char buffer[4096];
    long filled = 0;
    long next = 0;
};
Input input;

bool headless_available() { return true; }
bool headless_open(const HostOptions&) { return true; }
void headless_close() {}
void headless_show(const Screen&, Rect) {}
void headless_restore() {}

// Refills the buffer from standard input, waiting in poll when nothing is there yet (a pipe
// whose writer is slow, or one set non-blocking); false at its end or on a read error, which
// is reported.
bool refill(int& failure) {
    for (;;) {
        pollfd ready = {STDIN_FILENO, POLLIN, 0};
        if (poll(&ready, 1, 0) == 0) {
            flush_trace();  // the trace is on disk up to this wait while it lasts
            poll(&ready, 1, -1);
        }
        const long n = read(STDIN_FILENO, input.buffer, sizeof input.buffer);
        if (n > 0) {
            input.filled = n;
            input.next = 0;
            return true;
        }
        if (n == 0) return false;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        failure = errno;
        return false;
    }
}

// Input in memory has a key or its end at once; standard input where a byte is buffered or
// can be read, or where its end or a failure has come.
bool headless_keys_waiting() {
    if (input.memory || input.next < input.filled) return true;
    pollfd ready = {STDIN_FILENO, POLLIN, 0};
    return poll(&ready, 1, 0) != 0;
}

int headless_wait_key() {
    if (input.memory) return input.pos < input.size ? input.memory[input.pos++] : key_end_of_input;
    if (input.next == input.filled) {
        int failure = 0;
        if (!refill(failure)) {
            if (!failure) return key_end_of_input;
            report("dravenok: standard input cannot be read: %s", std::strerror(failure));
            return key_lost;
        }
    }
    return input.buffer[input.next++];
}

}  // namespace

void set_headless_input(const unsigned char* data, unsigned long size) {
    input = Input{};
    input.memory = data;
    input.size = size;
}

const Host host_headless = {headless_available, headless_open,     headless_close,  headless_keys_waiting,
                            headless_show,      headless_wait_key, headless_restore};

}  // namespace dravenok
