// The wireframe model, a cube of side 30 with vertex 0 at the origin, and its drawing. Only
// the entries of matsous on and above the diagonal are read, so each edge is drawn once and
// a second drawing in XOR mode takes the model off the screen again. The screen points of
// each drawing are kept for whoever looks at the numbers (program/workings.h).
#include "pc/graphics.h"
#include "program/geometry.h"
#include "program/workings.h"

namespace dravenok {

float matvrch[8][3] = {
    {0.0f, 0.0f, 0.0f},  {30.0f, 0.0f, 0.0f},  {30.0f, 0.0f, 30.0f},  {0.0f, 0.0f, 30.0f},
    {0.0f, 30.0f, 0.0f}, {30.0f, 30.0f, 0.0f}, {30.0f, 30.0f, 30.0f}, {0.0f, 30.0f, 30.0f},
};

// Below the diagonal the matrix mirrors the edges; nothing reads that half.
int16_t matsous[8][8] = {
    {0, 1, 0, 1, 1, 0, 0, 0}, {1, 0, 1, 0, 0, 1, 0, 0}, {0, 1, 0, 1, 0, 0, 1, 0}, {1, 0, 1, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 0, 1}, {0, 1, 0, 0, 1, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 1}, {0, 0, 0, 1, 1, 0, 1, 0},
};

void kresli() {
    int16_t prevod[8][2];
    for (int i = 0; i < 8; ++i) p3to2d(matvrch[i][0], matvrch[i][1], matvrch[i][2], &prevod[i][0], &prevod[i][1]);
    keep_screen_points(prevod);
    for (int i = 0; i < 8; ++i)
        for (int j = i; j < 8; ++j)
            if (matsous[i][j] != 0) line(prevod[i][0], prevod[i][1], prevod[j][0], prevod[j][1]);
}

}  // namespace dravenok
