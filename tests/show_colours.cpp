// Shows every one of the 16 colours through a host module, as the program never does at once,
// for the host tests to read back from the X server or from tmux; ends at Esc or when the
// host ends. The module is loaded as the program loads it, and finds its symbols here.
//   show_colours window|terminal vga|ega|text [integer|aspect]
// vga, ega: the picture, 640x480 or 640x350, value v in columns 40v to 40v+39 (the palette
// each value's own colour). text: cell columns 5i to 5i+4 are blanks on background i in rows
// 0-11 and full blocks in foreground i on background 15-i in rows 12-24; no cursor.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/modules.h"
#include "hosts/host.h"

namespace {

dravenok::Screen shown;

void fill(const char* kind) {
    using namespace dravenok;
    if (std::strcmp(kind, "text") == 0) {
        shown.reset_text();
        shown.cursor = CursorShape::none;
        for (int row = 0; row < text_rows; ++row)
            for (int col = 0; col < text_cols; ++col) {
                const auto i = static_cast<uint8_t>(col / 5);
                shown.cells[static_cast<size_t>(row)][static_cast<size_t>(col)] =
                    row < 12 ? Cell{' ', 7, i} : Cell{0xDB, i, static_cast<uint8_t>(15 - i)};
            }
    } else {
        shown.mode = Mode::graphics;
        shown.width = max_width;
        shown.height = std::strcmp(kind, "ega") == 0 ? 350 : 480;
        for (int i = 0; i < 16; ++i) shown.palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                shown.pixels[static_cast<size_t>(y) * max_width + x] = static_cast<uint8_t>(x / 40);
    }
    shown.mark_all();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace dravenok;
    const bool known =
        argc >= 3 && (std::strcmp(argv[1], "window") == 0 || std::strcmp(argv[1], "terminal") == 0) &&
        (std::strcmp(argv[2], "vga") == 0 || std::strcmp(argv[2], "ega") == 0 || std::strcmp(argv[2], "text") == 0);
    if (!known || argc > 4) {
        std::fprintf(stderr, "usage: show_colours window|terminal vga|ega|text [integer|aspect]\n");
        return 2;
    }
    std::string error;
    const auto* host = static_cast<const Host*>(load_module(argv[1], "dravenok_host", argv[1], error));
    if (!host) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    HostOptions options;
    options.scale = argc == 4 && std::strcmp(argv[3], "aspect") == 0 ? Scale::aspect : Scale::integer;
    if (!host->available() || !host->open(options)) {
        std::fprintf(stderr, "show_colours: the %s host cannot run here\n", argv[1]);
        return 1;
    }
    fill(argv[2]);
    host->show(shown, shown.dirty);
    for (int key = 0; key != 27 && key >= 0;) key = host->wait_key();
    host->close();
    return 0;
}
