// A page for the web test only, never shipped: built by web/build.sh with this entry in place of
// the program's, it shows the 16 colours of the PC as 16 stripes of a 640x480 picture, 40 pixels
// wide, through the web host's conversion and the page's canvas, then waits for a key, so that
// the test reads every colour back from the canvas.
#include "hosts/host.h"
#include "pc/screen.h"

int main() {
    using namespace dravenok;
    screen.mode = Mode::graphics;
    screen.width = 640;
    screen.height = 480;
    for (int i = 0; i < 16; ++i) screen.palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            screen.pixels[static_cast<size_t>(y * screen.width + x)] = static_cast<uint8_t>(x / 40);
    screen.mark_all();
    if (!host_web.open(HostOptions{})) return 1;
    host_web.show(screen, screen.dirty);
    host_web.wait_key();
    host_web.close();
    return 0;
}
