// The floor of the whole program's rotation keys as a process: reads keys on standard input as
// the headless program does, and for each z turns the cube by the rotation key's arithmetic
// and erases and draws its 24 lines (key_floor.h) into a screen of its own, starting blank;
// Esc or the end of the input ends it. The settings and the model are the program's as it
// starts (its start-up, run here, gives them). Prints the FNV-1a hash of its screen's pixels,
// which are then those the keys changed: the program's last screen XOR its first picture.
//   rotation_floor < keys
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "key_floor.h"
#include "pc/runtime.h"
#include "program/startup.h"

int main() {
    using namespace dravenok;
    install_adapter(Adapter::vga);
    vektory();
    spust_grafiku();
    const int w = getmaxx() + 1;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(getmaxy() + 1));
    const auto cube_edges = edges();
    Model m;
    std::memcpy(m, matvrch, sizeof m);
    char keys[4096];
    for (ssize_t n; (n = read(STDIN_FILENO, keys, sizeof keys)) > 0;)
        for (ssize_t k = 0; k < n; ++k) {
            if (keys[k] == '\x1b') goto done;
            if (keys[k] != 'z') continue;
            Ends ends[2];
            KeyArithmetic::key(m, ends[0], ends[1], &m);
            for (const auto& e : ends)
                for (const auto& [i, j] : cube_edges)
                    plain_thick_line(pixels.data(), w, e[i][0], e[i][1], e[j][0], e[j][1]);
        }
done:
    std::printf("%016llx\n", static_cast<unsigned long long>(fnv1a(pixels.data(), pixels.size())));
    return 0;
}
