// The PC's monitor, which showed every mode's view as the same 4:3 picture: the text screen's
// 400 rows and the EGA's 350 as tall as the VGA's 480. Every picture of the screen in the
// monitor's shape takes its size from here.
#pragma once

namespace dravenok {

struct Size {
    int width = 0, height = 0;
};

// The size at which the monitor shows a mode's view `view_width` pixels wide: as wide, and
// three quarters of that tall (640x400, 640x350 and 640x480 are all seen at 640x480).
constexpr Size monitor_size(int view_width) { return {view_width, view_width * 3 / 4}; }

}  // namespace dravenok
