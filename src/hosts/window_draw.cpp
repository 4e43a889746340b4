// The picture drawn into the window: laid out in the window's framebuffer beside the numbers'
// panel and the recording's mark, and drawn there by the CPU, only what changed where it can.
#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/host.h"
#include "numbers/panel.h"
#include "pc/fonts.h"
#include "pc/screen.h"
#include "pictures/record.h"
#include "pictures/scale.h"

// Last: it brings Xlib, whose macros would clash with the names above.
#include "hosts/window.h"

namespace dravenok::window {

// The panel's width in window pixels, 0 when it is closed.
int panel_width() { return win.panel ? panel_columns * 8 * win.panel_factor : 0; }

// A recording runs and the window is in full screen, where no title shows it.
bool recording_unseen() { return recording() && (SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN); }

namespace {

// The window's size as the display has it, within its framebuffer's.
void shown_size(const SDL_Surface* surface, int& w, int& h) {
    const SDL_Rect r = window_rect();
    w = std::max(1, std::min(surface->w, r.w));
    h = std::max(1, std::min(surface->h, r.h));
}

uint32_t* pixel_row(int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(win.surface->pixels) +
                                       static_cast<ptrdiff_t>(y) * win.surface->pitch);
}

// The numbers of the last key wait in the screen's 8x16 font, light grey on black, at the
// window's right edge (in a window narrower than the panel, its left part from the window's
// left edge); returns where they went.
SDL_Rect draw_panel() {
    const int k = win.panel_factor;
    const int x0 = std::max(0, win.shown_w - panel_width());
    const SDL_Rect r{x0, 0, win.shown_w - x0, win.shown_h};
    SDL_FillRect(win.surface, &r, win.lut[0]);
    const std::vector<std::string>& lines = numbers_panel_lines();
    for (size_t row = 0; row < lines.size(); ++row)
        for (size_t col = 0; col < lines[row].size() && static_cast<int>(col) < panel_columns; ++col) {
            const unsigned char* glyph = font8x16[static_cast<unsigned char>(lines[row][col])];
            const int left = x0 + static_cast<int>(col) * 8 * k;
            const int width = std::min(8 * k, win.shown_w - left);
            for (int gy = 0; gy < 16 * k; ++gy) {
                const int y = static_cast<int>(row) * 16 * k + gy;
                if (y >= win.shown_h) break;
                uint32_t* dst = pixel_row(y) + left;
                for (int gx = 0; gx < width; ++gx)
                    if (glyph[gy / k] & (0x80 >> (gx / k))) dst[gx] = win.lut[7];
            }
        }
    return r;
}

// Lays the picture out in the window's `room` at its left, and the recording's mark where
// recording_unseen: a light red disc at the top left, a 40th of the window's height across,
// half that from the window's edges, in the picture's margin. Where the margin has no room for
// it the picture is laid out that much narrower on both sides; where the window has none
// either, there is no mark (docs/decisions.md#the-recordings-mark).
void lay_out_picture(int room) {
    win.marking = recording_unseen();
    win.mark = {};
    win.picture_x = 0;
    const bool integer = win.scale == Scale::integer;
    win.scaler.lay_out(win.view_w, win.view_h, room, win.shown_h, integer, win.lut);
    if (!win.marking) return;
    const int d = std::max(8, win.shown_h / 40), margin = 2 * d;
    if (win.shown_h < margin || room <= 2 * margin) return;
    const Rect& a = win.scaler.area();
    if (a.x0 < margin && a.y0 < margin) {
        win.picture_x = margin;
        win.scaler.lay_out(win.view_w, win.view_h, room - 2 * margin, win.shown_h, integer, win.lut);
    }
    win.mark = {d / 2, d / 2, d, d};
}

void draw_mark() {
    const SDL_Rect& m = win.mark;
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            const int dx = 2 * x + 1 - m.w, dy = 2 * y + 1 - m.h;
            if (dx * dx + dy * dy <= m.w * m.w) pixel_row(m.y + y)[m.x + x] = win.lut[12];
        }
}

void lay_out(const Screen& s) {
    SDL_Surface* surface = win.surface;
    win.view_w = s.view_width();
    win.view_h = s.view_height();
    win.mode = s.mode;
    for (size_t i = 0; i < 16; ++i)
        win.lut[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(pc_colours[i] >> 16),
                                static_cast<Uint8>(pc_colours[i] >> 8), static_cast<Uint8>(pc_colours[i]));
    shown_size(surface, win.shown_w, win.shown_h);
    // The panel takes its width at the right; the picture is centred in the rest.
    lay_out_picture(std::max(1, win.shown_w - panel_width()));
}

}  // namespace

// Brings the window up to date with `s`, of which `r` changed, or with everything after a
// change of mode or window. Where it cannot draw now, it draws everything the next time.
void draw(const Screen& s, Rect r) {
    int window_w, window_h;
    SDL_GetWindowSize(win.window, &window_w, &window_h);
    SDL_Surface* surface = nullptr;
    // Made too large: it is being shrunk. No framebuffer for now (the window is being rebuilt or
    // has no pixels): a window event follows.
    if (window_w <= win.max_w && window_h <= win.max_h) surface = SDL_GetWindowSurface(win.window);
    if (!surface || surface->w < 1 || surface->h < 1) {
        win.whole = true;
        return;
    }
    if (surface != win.surface || surface->w != win.surface_w || surface->h != win.surface_h || s.mode != win.mode ||
        s.view_width() != win.view_w || s.view_height() != win.view_h || recording_unseen() != win.marking)
        win.whole = true;
    win.surface = surface;
    win.surface_w = surface->w;
    win.surface_h = surface->h;
    if (win.whole) {
        lay_out(s);
        r = {0, 0, win.view_w, win.view_h};
    }
    if (!r.empty() || win.panel) {
        if (win.whole) {
            SDL_FillRect(surface, nullptr, win.lut[0]);
            draw_mark();
        }
        const Rect drawn = win.scaler.draw(s, r, pixel_row(0) + win.picture_x, surface->pitch / 4);
        const SDL_Rect shown[2] = {{win.picture_x + drawn.x0, drawn.y0, drawn.x1 - drawn.x0, drawn.y1 - drawn.y0},
                                   win.panel ? draw_panel() : SDL_Rect{}};
        if (win.whole)
            SDL_UpdateWindowSurface(win.window);
        else
            SDL_UpdateWindowSurfaceRects(win.window, shown, win.panel ? 2 : 1);
    }
    win.whole = false;
}

}  // namespace dravenok::window
