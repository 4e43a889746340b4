// The window on its screens: its place and size as the display has them, the usable area and
// the frame, keeping it on its screen, the largest size drawn and the first window's place.
#include <SDL.h>

#include <algorithm>
#include <array>

#include "hosts/host.h"
#include "pc/screen.h"

// Last: it brings Xlib, whose macros would clash with the names above.
#include "hosts/window.h"

namespace dravenok::window {

// The window's place on the screens and its size as the display has them. Without a window
// manager SDL takes full screen as done and goes on reporting the screen's size, while the
// window keeps its own.
SDL_Rect window_rect() {
    SDL_Rect r;
    SDL_GetWindowPosition(win.window, &r.x, &r.y);
    SDL_GetWindowSize(win.window, &r.w, &r.h);
    XWindowAttributes a;
    ::Window child;
    if (win.x_display && XGetWindowAttributes(win.x_display, win.x_window, &a) &&
        XTranslateCoordinates(win.x_display, win.x_window, a.root, 0, 0, &r.x, &r.y, &child)) {
        r.w = a.width;
        r.h = a.height;
    }
    return r;
}

// The part of the screen under `r` that a window may take: its usable area, without the
// desktop's panels (_NET_WORKAREA under X11), else the whole screen.
SDL_Rect usable_area(const SDL_Rect& r) {
    SDL_Rect area{0, 0, win.max_w, win.max_h};
    const int display = SDL_GetRectDisplayIndex(&r);
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &area) != 0) area = {0, 0, win.max_w, win.max_h};
    return area;
}

// The frame a window manager puts around the window: top, left, bottom, right; 0 without one.
std::array<int, 4> frame() {
    std::array<int, 4> f{};
    if (SDL_GetWindowBordersSize(win.window, &f[0], &f[1], &f[2], &f[3]) != 0) f = {};
    return f;
}

// Along one axis: where a window that starts at `at`, `length` long with `before` and `after`
// of frame, starts once moved into [from, from + room): its frame's far edge no further than
// the room's, then its near edge no nearer than the room's (a window larger than the room
// starts at the room's start).
int moved_into(int at, int length, int before, int after, int from, int room) {
    return before + std::max(from, std::min(at - before, from + room - (before + length + after)));
}

// Moves the window, its frame included, into the usable area of its screen (in full screen,
// the whole screen), and makes it smaller where it is larger than that (down to the smallest
// window, max_width x max_height, at most).
void keep_on_screen() {
    const bool full = SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN;
    // In full screen SDL only notes a size or a place for later; under X11 it is asked of the
    // server itself (which without a window manager leaves the window as it was).
    if (full && !win.x_display) return;
    const SDL_Rect r = window_rect();
    SDL_Rect area = usable_area(r);
    if (full && SDL_GetDisplayBounds(std::max(0, SDL_GetRectDisplayIndex(&r)), &area) != 0) return;
    // A window in full screen has no frame.
    const auto [top, left, bottom, right] = full ? std::array<int, 4>{} : frame();
    const int w = std::min(r.w, std::max(max_width, area.w - left - right));
    const int h = std::min(r.h, std::max(max_height, area.h - top - bottom));
    const int x = moved_into(r.x, w, left, right, area.x, area.w);
    const int y = moved_into(r.y, h, top, bottom, area.y, area.h);
    if (x == r.x && y == r.y && w == r.w && h == r.h) return;
    if (full) {
        XMoveResizeWindow(win.x_display, win.x_window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XFlush(win.x_display);
        return;
    }
    if (w != r.w || h != r.h) SDL_SetWindowSize(win.window, w, h);
    if (x != r.x || y != r.y) SDL_SetWindowPosition(win.window, x, y);
}

// The largest window drawn: the size of all the screens together (at least the window's
// smallest start).
void find_maximum_size() {
    win.max_w = max_width;
    win.max_h = max_height;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        win.max_w = std::max(win.max_w, r.x + r.w);
        win.max_h = std::max(win.max_h, r.y + r.h);
    }
}

// The first window: the largest 4:3 size within the usable desktop less a sixteenth of it (room
// for the window's frame), or the largest whole multiple of 640x480 there where it is at least
// 4/5 as tall, since whole factors need no blending (docs/decisions.md#the-first-window); with
// DRAVENOK_SCALE=integer any whole multiple. Never less than 640x480. Centred in that desktop
// (at its top left where it is smaller).
SDL_Rect first_place() {
    SDL_Rect desk;
    if (SDL_GetDisplayUsableBounds(0, &desk) != 0)
        return {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, max_width, max_height};
    int w = max_width, h = max_height;
    const int room_w = desk.w - desk.w / 16, room_h = desk.h - desk.h / 16;
    const int fit = std::min(room_h, room_w * 3 / 4) / 3;  // the 4:3 size in thirds of its height
    const int factor = std::min(room_w / max_width, room_h / max_height);
    if (factor >= 1 && (win.scale == Scale::integer || factor * max_height * 5 >= fit * 3 * 4)) {
        w = factor * max_width;
        h = factor * max_height;
    } else if (fit * 3 > max_height) {
        w = fit * 4;
        h = fit * 3;
    }
    return {desk.x + std::max(0, desk.w - w) / 2, desk.y + std::max(0, desk.h - h) / 2, w, h};
}

}  // namespace dravenok::window
