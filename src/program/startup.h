// The graphics picture's start: driver, mode, frame, axes with their labels and hint, XOR mode
// and the first drawing of the model.
#pragma once

namespace dravenok {

// The second half of init: opens the picture, or ends the program (1) when the driver cannot
// be registered. Leaves colour 1, solid thick lines and XOR mode for every later drawing.
void spust_grafiku();

// The three axes from (mx, my) with their labels and the hint, in the current colour, while
// the write mode is still copy; leaves the line style solid and thick.
void osy(int mx, int my);

}  // namespace dravenok
