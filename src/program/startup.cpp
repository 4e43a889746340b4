// The start of the graphics picture and its axes.
#include "program/startup.h"

#include <cmath>

#include "pc/graphics.h"
#include "pc/runtime.h"
#include "program/geometry.h"
#include "program/rounding.h"
#include "program/texts.h"

namespace dravenok {
namespace {

// The row where an axis at `angle` degrees below the horizontal reaches the distance mx from
// the origin: the sum is truncated, not the product. Where the tangent is huge (odd multiples
// of 90 degrees) the row is held at the edge of the 16-bit range, so the axis still heads off
// the screen the way the angle points instead of wherever its low 16 bits would land.
int16_t end_row(int mx, int my, int16_t angle) {
    const double r = static_cast<double>(radians(angle));
    return screen_int_held(static_cast<long double>(my) + static_cast<long double>(mx) * std::tan(r));
}

}  // namespace

void osy(int mx, int my) {
    setlinestyle(DOTTED_LINE, 1, NORM_WIDTH);
    line(mx, my, mx, 1);
    moveto(mx + 5, 2);
    outtext("z");
    line(mx, my, 1, end_row(mx, my, alfa));
    moveto(10, getmaxy() - 10);
    outtext("x");
    line(mx, my, getmaxx(), end_row(mx, my, beta));
    moveto(getmaxx() - 10, getmaxy() - 10);
    outtext("y");
    setlinestyle(SOLID_LINE, 1, NORM_WIDTH);
    outtextxy(mx - 100, getmaxy() - 10, texty().napoveda_obrazu);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
}

void spust_grafiku() {
    int16_t graph_driver = DETECT, graph_mode = 2;
    const int16_t grchyba = static_cast<int16_t>(registerbgidriver(EGAVGA_driver));
    if (grchyba < 0) {
        printf("\nChyba grafiky: %s", grapherrormsg(grchyba));
        exit(1);
    }
    initgraph(&graph_driver, &graph_mode, "");
    cleardevice();
    setbkcolor(7);
    setcolor(4);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    moveto(0, 0);
    lineto(getmaxx(), 0);
    lineto(getmaxx(), getmaxy());
    lineto(0, getmaxy());
    lineto(0, 0);
    setcolor(1);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    osy(getmaxx() / 2, getmaxy() / 2);
    setwritemode(XOR_PUT);
    kresli();
}

}  // namespace dravenok
