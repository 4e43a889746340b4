// The PC's monitor, which showed every mode's view as the same 4:3 picture: the text screen's
// 400 rows and the EGA's 350 as tall as the VGA's 480. Every picture of the screen in the
// monitor's shape takes its size from here.
#pragma once

#include <algorithm>

#include "pc/screen.h"

namespace dravenok {

struct Size {
    int width = 0, height = 0;
};

// The size at which the monitor shows a mode's view `view_width` pixels wide: as wide, and
// three quarters of that tall (640x400, 640x350 and 640x480 are all seen at 640x480).
constexpr Size monitor_size(int view_width) { return {view_width, view_width * 3 / 4}; }

// The largest area of the monitor's shape within `width` x `height` units of `unit_w` x
// `unit_h` pixels each (a window's pixels, a terminal's cells), whole units rounded down, at
// least 1x1, centred.
inline Rect monitor_area(int width, int height, int unit_w, int unit_h) {
    const long across = static_cast<long>(height) * unit_h * 4 / (static_cast<long>(unit_w) * 3);
    const long down = static_cast<long>(width) * unit_w * 3 / (static_cast<long>(unit_h) * 4);
    const int w = static_cast<int>(std::clamp<long>(across, 1, std::max(width, 1)));
    const int h = static_cast<int>(std::clamp<long>(down, 1, std::max(height, 1)));
    const int x = std::max(0, (width - w) / 2), y = std::max(0, (height - h) / 2);
    return {x, y, x + w, y + h};
}

}  // namespace dravenok
