// The PC linked alone: its library holds everything a caller of the graphics library needs,
// with no symbol from the program or a host. Draws one line and reads its end points back.
#include "pc/graphics.h"
#include "pc/screen.h"

int main() {
    int16_t driver = dravenok::DETECT, mode = 0;  // the VGA adapter's 640x480
    if (dravenok::registerbgidriver(dravenok::EGAVGA_driver) < 0) return 1;
    dravenok::initgraph(&driver, &mode, "");
    dravenok::setcolor(15);
    dravenok::line(10, 20, 30, 20);
    const auto& s = dravenok::screen;
    auto at = [&](int x, int y) { return s.pixels[static_cast<size_t>(y * s.width + x)]; };
    return at(10, 20) == 15 && at(30, 20) == 15 && at(31, 20) == 0 ? 0 : 1;
}
