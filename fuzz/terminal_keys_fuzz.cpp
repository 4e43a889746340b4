// Fuzz target of the terminal's key decoder: arbitrary bytes with timeouts among them. Each
// byte and each timeout gives at most max_key_values values, a 0 always with a scan code of
// the PC's after it in the same call, never more values than two a byte, and a timeout leaves
// nothing open. The input's first byte picks UTF-8 (even) or Latin-1 (odd); after it 0xFF is a
// timeout and 0xFE makes the next byte a byte of the stream, whatever it is.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "keys/keymap.h"
#include "keys/terminal_keys.h"

namespace {

using dravenok::KeyValues;

bool is_scan_code[256];

void fail(const char* what, size_t at) {
    std::fprintf(stderr, "dravenok_fuzz_terminal_keys: %s (input byte %zu)\n", what, at);
    std::abort();
}

void check(const KeyValues& v, size_t at) {
    if (v.count < 0 || v.count > dravenok::max_key_values) fail("too many values at once", at);
    for (int i = 0; i < v.count; ++i)
        if (v.value[i] == 0 && (++i == v.count || !is_scan_code[v.value[i]])) fail("a 0 without a scan code", at);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (int k = 0; k <= static_cast<int>(dravenok::Key::f10); ++k)
        for (int m = 0; m < 8; ++m)
            is_scan_code[dravenok::scan_code(static_cast<dravenok::Key>(k),
                                             {(m & 1) != 0, (m & 2) != 0, (m & 4) != 0})] = true;
    for (int c = 0; c < 128; ++c)
        if (const int s = dravenok::alt_scan_code(static_cast<char>(c)); s >= 0) is_scan_code[s] = true;
    is_scan_code[3] = true;  // Ctrl+2
    is_scan_code[0] = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    dravenok::TerminalKeys keys((data[0] & 1) == 0);
    size_t bytes = 0, values = 0;
    for (size_t i = 1; i < size; ++i) {
        KeyValues v;
        if (data[i] == 0xFF) {
            v = keys.timed_out();
            if (keys.waiting()) fail("still waiting after a timeout", i);
        } else {
            if (data[i] == 0xFE && i + 1 < size) ++i;
            v = keys.feed(data[i]);
            ++bytes;
        }
        check(v, i);
        values += static_cast<size_t>(v.count);
        if (values > 2 * bytes) fail("more than two values a byte", i);
    }
    check(keys.timed_out(), size);
    return 0;
}
