// The window host: the video memory in an SDL2 window, keys from its keyboard.
// The picture fills the 4:3 area the PC's monitor showed (or, with DRAVENOK_SCALE=integer,
// whole-factor pixels at the screen's own proportions), centred on black. It is drawn by the
// CPU straight into the window's framebuffer: no OpenGL context, no renderer, no threads.
// Alt+Enter toggles full screen, F12 saves a screenshot and F11 starts and stops a recording;
// the program sees none of them.
#include <SDL.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/cp437.h"
#include "hosts/host.h"
#include "hosts/keymap.h"
#include "hosts/pictures.h"
#include "hosts/record.h"
#include "hosts/render.h"
#include "hosts/snapshot.h"

// Last: its macros (CursorShape, None, ...) would clash with the names above.
#include <X11/Xlib.h>

namespace dravenok {
namespace {

// One axis of the way from the screen's pixels to the window's: for each window pixel of the
// picture, the two screen pixels it lies between and the weight of the second (0-256). The
// screen is first enlarged by the smallest whole factor that reaches the length (nearest
// neighbour), then shrunk to it by one linear step: every edge blurs into one window pixel at
// most, and every row of the screen gets the same height.
struct Axis {
    std::vector<int> first, second, weight;

    // A length that is a whole multiple of the pixels gives plain nearest neighbour, weights 0.
    void build(int pixels, int length) {
        const long factor = std::max(1, (length + pixels - 1) / pixels), enlarged = pixels * factor;
        first.resize(length);
        second.resize(length);
        weight.resize(length);
        for (long i = 0; i < length; ++i) {
            // Twice the length times the centre of window pixel i in the enlarged picture.
            const long centre = std::max(0L, (2 * i + 1) * enlarged - length);
            const long j = centre / (2 * length);
            first[i] = static_cast<int>(j / factor);
            second[i] = static_cast<int>(std::min(j + 1, enlarged - 1) / factor);
            weight[i] = first[i] == second[i]
                            ? 0
                            : static_cast<int>(((centre % (2 * length)) * 256 + length) / (2 * length));
        }
    }
    // The window pixels [lo, hi) that show anything of the screen pixels [from, to).
    void cover(int from, int to, int& lo, int& hi) const {
        lo = static_cast<int>(std::lower_bound(second.begin(), second.end(), from) - second.begin());
        hi = static_cast<int>(std::lower_bound(first.begin(), first.end(), to) - first.begin());
    }
};

// Mixes two 32-bit pixels of 8-bit channels, whatever their order, by weight/256 of `b`.
uint32_t mix(uint32_t a, uint32_t b, int weight) {
    if (weight == 0) return a;
    const uint32_t w = static_cast<uint32_t>(weight), v = 256 - w;
    const uint32_t odd = (((a & 0x00FF00FF) * v + (b & 0x00FF00FF) * w) >> 8) & 0x00FF00FF;
    const uint32_t even = ((((a >> 8) & 0x00FF00FF) * v + ((b >> 8) & 0x00FF00FF) * w) >> 8) & 0x00FF00FF;
    return odd | (even << 8);
}

constexpr int queue_size = 256;

struct Window {
    SDL_Window* window = nullptr;
    Screen* screen = nullptr;  // the video memory last handed to show, for redraws while waiting
    bool whole = true;         // the next drawing redraws the whole window
    bool closed = false;
    Scale scale = Scale::aspect;
    Uint16 key_mods = 0;       // modifiers of the last key press: they decide about its text

    // The picture as last drawn: the window's surface and the screen it was laid out for.
    SDL_Surface* surface = nullptr;
    int surface_w = 0, surface_h = 0;
    Mode mode = Mode::text;
    int view_w = 0, view_h = 0;
    SDL_Rect area{};                       // the picture's place in the window
    Axis columns, rows;                    // from the area to the screen
    std::array<uint32_t, 16> lut{};        // PC colour -> the window's pixel
    std::vector<uint32_t> picture;         // the screen in the window's pixels, at its own size

    // F11's recording: its file, the delay asked for (0: real time), and whether the title says so.
    std::string recording;
    int record_delay = 0;
    bool title_says_rec = false;

    std::array<int, queue_size> keys{};
    int key_head = 0, key_count = 0;
};
Window win;

void push_key(int value) {
    if (win.key_count == queue_size) return;  // a key nobody will wait for; the PC beeped
    win.keys[(win.key_head + win.key_count++) % queue_size] = value;
}

void push_two(int scan) {
    push_key(0);
    push_key(scan);
}

void lay_out(const Screen& s) {
    SDL_Surface* surface = win.surface;
    win.view_w = s.view_width();
    win.view_h = s.view_height();
    win.mode = s.mode;
    // The area has the monitor's proportions, or for whole factors the screen's own; a window
    // too small for even one whole factor gets the screen shrunk to fit.
    const bool integer = win.scale == Scale::integer;
    const int across = integer ? win.view_w : 4, down = integer ? win.view_h : 3;
    int w = std::max(1, std::min(surface->w, surface->h * across / down));
    int h = std::max(1, std::min(surface->h, surface->w * down / across));
    const int factor = std::min(surface->w / win.view_w, surface->h / win.view_h);
    if (integer && factor >= 1) {
        w = win.view_w * factor;
        h = win.view_h * factor;
    }
    win.area = {(surface->w - w) / 2, (surface->h - h) / 2, w, h};
    win.columns.build(win.view_w, w);
    win.rows.build(win.view_h, h);
    for (size_t i = 0; i < 16; ++i)
        win.lut[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(pc_colours[i] >> 16),
                                static_cast<Uint8>(pc_colours[i] >> 8), static_cast<Uint8>(pc_colours[i]));
    win.picture.resize(static_cast<size_t>(win.view_w) * win.view_h);
}

// Scales the part of the picture that shows the screen pixels `r` into the window's surface
// and returns where it went, in window pixels.
SDL_Rect scale(const Rect& r) {
    int x0, x1, y0, y1;
    win.columns.cover(r.x0, r.x1, x0, x1);
    win.rows.cover(r.y0, r.y1, y0, y1);
    const SDL_Surface* surface = win.surface;
    std::vector<uint32_t> upper(static_cast<size_t>(x1 - x0)), lower(upper.size());
    auto row_of = [&](int y, std::vector<uint32_t>& out) {
        const uint32_t* src = &win.picture[static_cast<size_t>(y) * win.view_w];
        for (int x = x0; x < x1; ++x)
            out[x - x0] = mix(src[win.columns.first[x]], src[win.columns.second[x]], win.columns.weight[x]);
    };
    for (int y = y0; y < y1; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                static_cast<ptrdiff_t>(win.area.y + y) * surface->pitch) +
                    win.area.x + x0;
        row_of(win.rows.first[y], upper);
        const int weight = win.rows.weight[y];
        if (weight) row_of(win.rows.second[y], lower);
        for (size_t i = 0; i < upper.size(); ++i) dst[i] = weight ? mix(upper[i], lower[i], weight) : upper[i];
    }
    return {win.area.x + x0, win.area.y + y0, x1 - x0, y1 - y0};
}

// Brings the window up to date with `s`: its dirty rectangle, or everything after a change of
// mode or window.
void draw(Screen& s) {
    SDL_Surface* surface = SDL_GetWindowSurface(win.window);
    // No framebuffer for now (the window is being rebuilt or has no pixels): a window event follows.
    if (!surface || surface->w < 1 || surface->h < 1) return;
    if (surface != win.surface || surface->w != win.surface_w || surface->h != win.surface_h ||
        s.mode != win.mode || s.view_width() != win.view_w || s.view_height() != win.view_h)
        win.whole = true;
    win.surface = surface;
    win.surface_w = surface->w;
    win.surface_h = surface->h;
    Rect r = s.dirty;
    if (win.whole) {
        lay_out(s);
        r = {0, 0, win.view_w, win.view_h};
    } else {
        r = {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, win.view_w), std::min(r.y1, win.view_h)};
    }
    if (!r.empty()) {
        render_pixels(s, r, &win.picture[static_cast<size_t>(r.y0) * win.view_w + r.x0], win.view_w, win.lut);
        if (win.whole) SDL_FillRect(surface, nullptr, win.lut[0]);
        const SDL_Rect shown = scale(r);
        if (win.whole) SDL_UpdateWindowSurface(win.window);
        else SDL_UpdateWindowSurfaceRects(win.window, &shown, 1);
    }
    s.dirty = {};
    win.whole = false;
}

void save_screenshot() {
    if (!win.screen) return;
    const Screen& s = *win.screen;
    const int w = s.view_width(), h = s.view_height();
    char name[32];
    struct stat st;
    for (int n = 1; n <= 9999; ++n) {
        std::snprintf(name, sizeof name, "dravenok-%04d.png", n);
        if (stat(name, &st) != 0) {
            std::vector<uint8_t> colours(static_cast<size_t>(w) * h);
            render_colours(s, Rect{0, 0, w, h}, colours.data(), w);
            // The width of one pixel over its height, as the picture is shown.
            const double aspect = win.scale == Scale::integer ? 1.0 : 4.0 * h / (3.0 * w);
            if (!write_png(name, w, h, colours.data(), aspect))
                std::fprintf(stderr, "dravenok: cannot write the screenshot %s\n", name);
            return;
        }
    }
    std::fprintf(stderr, "dravenok: no free name for a screenshot in this directory\n");
}

// The title carries "REC" while the screen is being recorded, however the recording started
// or stopped (a write that failed ends it too).
void update_title() {
    if (recording() == win.title_says_rec) return;
    win.title_says_rec = recording();
    SDL_SetWindowTitle(win.window, win.title_says_rec ? "dravenok REC" : "dravenok");
}

// F11: a recording into the pictures folder, its first frame the screen as it is now.
void toggle_recording() {
    if (recording()) {
        stop_recording();
        if (!win.recording.empty()) std::fprintf(stderr, "dravenok: recorded the screen to %s\n", win.recording.c_str());
        win.recording.clear();
    } else {
        win.recording = start_numbered_recording(pictures_folder(), win.record_delay);
        if (!win.recording.empty()) {
            std::fprintf(stderr, "dravenok: recording the screen to %s\n", win.recording.c_str());
            if (win.screen) record_frame(*win.screen);
        }
    }
    update_title();
}

void toggle_full_screen() {
    const bool full = SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(win.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    win.whole = true;
}

struct NamedKey {
    SDL_Keycode sym;
    Key key;
};
constexpr NamedKey named_keys[] = {
    {SDLK_UP, Key::up},         {SDLK_DOWN, Key::down},       {SDLK_LEFT, Key::left},
    {SDLK_RIGHT, Key::right},   {SDLK_HOME, Key::home},       {SDLK_END, Key::end},
    {SDLK_PAGEUP, Key::page_up}, {SDLK_PAGEDOWN, Key::page_down}, {SDLK_INSERT, Key::insert},
    {SDLK_DELETE, Key::del},    {SDLK_F1, Key::f1},           {SDLK_F2, Key::f2},
    {SDLK_F3, Key::f3},         {SDLK_F4, Key::f4},           {SDLK_F5, Key::f5},
    {SDLK_F6, Key::f6},         {SDLK_F7, Key::f7},           {SDLK_F8, Key::f8},
    {SDLK_F9, Key::f9},         {SDLK_F10, Key::f10},
};
// The keypad without Num Lock: the cursor and editing keys it is labelled with.
constexpr NamedKey keypad_keys[] = {
    {SDLK_KP_8, Key::up},     {SDLK_KP_2, Key::down},      {SDLK_KP_4, Key::left},
    {SDLK_KP_6, Key::right},  {SDLK_KP_7, Key::home},      {SDLK_KP_1, Key::end},
    {SDLK_KP_9, Key::page_up}, {SDLK_KP_3, Key::page_down}, {SDLK_KP_0, Key::insert},
    {SDLK_KP_PERIOD, Key::del},
};

// Right Alt is left out of Alt+letter: on the layouts with AltGr it types characters instead.
constexpr Uint16 letter_alt = KMOD_LALT;

// A key press that has a value of its own (characters come as text input instead).
void press(const SDL_Keysym& k, bool repeat) {
    win.key_mods = k.mod;
    const Modifiers m{(k.mod & KMOD_SHIFT) != 0, (k.mod & KMOD_CTRL) != 0, (k.mod & KMOD_ALT) != 0};
    const bool enter = k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER;
    if (enter && m.alt) {
        if (!repeat) toggle_full_screen();
        return;
    }
    if (k.sym == SDLK_F12) {
        if (!repeat) save_screenshot();
        return;
    }
    if (k.sym == SDLK_F11) {
        if (!repeat) toggle_recording();
        return;
    }
    for (const NamedKey& n : named_keys)
        if (n.sym == k.sym) return push_two(scan_code(n.key, m));
    if (!(k.mod & KMOD_NUM))
        for (const NamedKey& n : keypad_keys)
            if (n.sym == k.sym) return push_two(scan_code(n.key, m));
    if (enter) return push_key(13);
    if (k.sym == SDLK_ESCAPE) return push_key(27);
    if (k.sym == SDLK_BACKSPACE) return push_key(8);
    if (k.sym == SDLK_TAB) return push_key(9);
    if (k.sym >= 0 && k.sym < 128 && (k.mod & letter_alt)) {
        const int scan = alt_scan_code(static_cast<char>(k.sym));
        if (scan >= 0) push_two(scan);
    } else if (k.sym >= SDLK_a && k.sym <= SDLK_z && m.ctrl) {
        push_key(static_cast<int>(k.sym - SDLK_a) + 1);
    }
}

// Typed text, in code page 437; characters it lacks are dropped.
void type(const char* utf8) {
    if (win.key_mods & (KMOD_CTRL | letter_alt)) return;  // the press has given its value already
    for (const char* p = utf8; *p;) {
        const int code = unicode_to_cp437(read_utf8(p));
        if (code > 0) push_key(code);
    }
}

void handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        win.closed = true;
        break;
    case SDL_KEYDOWN:
        press(e.key.keysym, e.key.repeat != 0);
        break;
    case SDL_TEXTINPUT:
        type(e.text.text);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            win.whole = true;
            break;
        }
        break;
    }
}

void handle_pending() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

void set_hints() {
    // The run time catches the fatal signals itself; SDL would turn them into a close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A program that waits for a key has no reason to keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

bool is_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// An X server is asked directly (a third of a millisecond): SDL's start-up reads the input
// method's tables and takes ten, too much for a question every start of the program asks.
// Without any display SDL would go on to the console's graphics devices: a window needs a desktop.
bool window_available() {
    if (is_set("DISPLAY")) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const bool ok = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        if (ok) return true;
    }
    if (!is_set("WAYLAND_DISPLAY")) return false;
    set_hints();
    const bool ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    SDL_Quit();
    return ok;
}

void window_close() {
    if (win.window) SDL_DestroyWindow(win.window);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
    win = Window{};
}

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

bool window_open(const Settings& settings) {
    win = Window{};
    win.scale = settings.scale;
    win.record_delay = settings.record_delay;
    set_hints();
    // An X request about a window that another client has just destroyed fails harmlessly;
    // Xlib's own handler would end the program for it (status 1). Set before SDL starts, so
    // that SDL's handler, which passes errors on to the one it found, passes them here.
    XSetErrorHandler(ignore_x_error);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "dravenok: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    // Stay on the plain framebuffer: SDL would otherwise back it with an OpenGL context, which
    // under software GL means 32 threads, eight times the memory and nearly four times the
    // start-up (make bench-window). Wayland has no framebuffer of its own in SDL2, so there
    // SDL's choice stands.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") != 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    int factor = 2;  // twice the largest screen, where the desktop has room for it
    SDL_Rect desk;
    if (SDL_GetDisplayUsableBounds(0, &desk) == 0 && (desk.w < 2 * max_width || desk.h < 2 * max_height))
        factor = 1;
    win.window = SDL_CreateWindow("dravenok", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, factor * max_width,
                                  factor * max_height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Surface* surface = win.window ? SDL_GetWindowSurface(win.window) : nullptr;
    if (!surface || surface->format->BytesPerPixel != 4) {
        std::fprintf(stderr, "dravenok: cannot open a window: %s\n",
                     surface ? "the display has no 32-bit pixels" : SDL_GetError());
        window_close();
        return false;
    }
    // Nothing but the keyboard and the window's own events wakes the key wait.
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_KEYUP,
                        SDL_TEXTEDITING})
        SDL_EventState(type, SDL_IGNORE);
    SDL_StartTextInput();
    return true;
}

void window_show(Screen& s) {
    win.screen = &s;
    update_title();
    handle_pending();
    // A key already waiting will change the screen again before anyone could see this picture.
    if (win.key_count || win.closed) return;
    draw(s);
}

int window_wait_key() {
    for (;;) {
        if (win.closed) return key_quit;
        if (win.key_count) {
            const int key = win.keys[win.key_head];
            win.key_head = (win.key_head + 1) % queue_size;
            --win.key_count;
            return key;
        }
        SDL_Event e;
        if (!SDL_WaitEvent(&e)) {
            std::fprintf(stderr, "dravenok: the window lost its display: %s\n", SDL_GetError());
            return key_quit;
        }
        handle(e);
        handle_pending();
        if (win.whole && win.screen && !win.key_count) draw(*win.screen);
    }
}

// The window goes with the process.
void window_restore() {}

}  // namespace

const Host dravenok_host = {"window",    window_available, window_open, window_close,
                          window_show, window_wait_key,  window_restore};

}  // namespace dravenok
