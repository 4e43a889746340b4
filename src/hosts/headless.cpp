// The headless host: nothing is shown, every byte of standard input is one key value.
// It is the host of the tests and scripts, so it never blocks on anything but its input.
#include <unistd.h>

#include <cerrno>

#include "hosts/host.h"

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
bool headless_open(const Settings&) { return true; }
void headless_close() {}
void headless_show(Screen& s) { s.dirty = {}; }
void headless_restore() {}

int headless_wait_key() {
    if (input.memory) return input.pos < input.size ? input.memory[input.pos++] : key_end_of_input;
    if (input.next == input.filled) {
        long n;
        do n = read(STDIN_FILENO, input.buffer, sizeof input.buffer);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return key_end_of_input;
        input.filled = n;
        input.next = 0;
    }
    return input.buffer[input.next++];
}

}  // namespace

void set_headless_input(const unsigned char* data, unsigned long size) {
    input = Input{};
    input.memory = data;
    input.size = size;
}

const Host host_headless = {"headless",    headless_available, headless_open, headless_close,
                            headless_show, headless_wait_key,  headless_restore};

}  // namespace dravenok
