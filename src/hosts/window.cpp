// The window host: the video memory in an SDL2 window, keys from its keyboard.
// The picture fills the 4:3 area the PC's monitor showed (or, with DRAVENOK_SCALE=integer,
// whole-factor pixels at the screen's own proportions), centred on black. It is drawn by the
// CPU straight into the window's framebuffer: no OpenGL context, no renderer, no threads.
// Alt+Enter toggles full screen, F12 saves a screenshot and F11 starts and stops a recording;
// the program sees none of them. The title says which screen is up (and "REC" while
// recording), and the pointer hides while it rests over the picture. A window destroyed by
// another program or a display that goes away ends the program (status 4).
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "pc/cp437.h"
#include "pc/runtime.h"
#include "pc/trace.h"
#include "hosts/host.h"
#include "keys/keymap.h"
#include "pictures/record.h"
#include "pictures/folder.h"
#include "pictures/render.h"
#include "pictures/snapshot.h"

// Last: their macros (CursorShape, None, ...) would clash with the names above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace dravenok {

// The icon the build drew (tools/icons.cpp), RGBA.
extern const int window_icon_size;
extern const unsigned char window_icon[];

namespace {

// How long a message stays in the title, and how long the pointer rests before it hides.
constexpr Uint32 title_message_ms = 2000;
constexpr Uint32 pointer_rest_ms = 2000;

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
// Events are read only while the queue has this much room: one text input event carries
// at most 31 characters, a key press two values. The rest wait in SDL's queue.
constexpr int event_room = 64;

struct Window {
    SDL_Window* window = nullptr;
    Screen* screen = nullptr;  // the video memory last handed to show, for redraws while waiting
    bool whole = true;         // the next drawing redraws the whole window
    bool closed = false;
    bool destroyed = false;    // another program destroyed the window
    unsigned long x_window = 0;  // the window's X id, under X11
    int max_w = 0, max_h = 0;  // the largest size drawn: the screen's, which bounds the memory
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
    // Two rows of the screen in the window's pixels (the screen's row numbers in `source_y`),
    // and a row of the area before and after mixing it with the next: what scaling needs.
    std::array<std::vector<uint32_t>, 2> source;
    std::array<int, 2> source_y{};
    std::vector<uint32_t> upper, lower;

    // F11's recording: its file, and the delay asked for (0: real time).
    std::string recording;
    int record_delay = 0;

    std::array<int, queue_size> keys{};
    int key_head = 0, key_count = 0;

    std::string screenshots;   // the folder asked for, or empty for the pictures folder
    std::string title;         // as last set
    std::string message;       // shown in the title instead of the screen's state until message_until
    Uint32 message_until = 0;  // 0: no message
    Uint32 pointer_until = 0;  // when the resting pointer hides; 0: it is hidden, or no timer runs
};
Window win;

void push_key(int value) {
    if (win.key_count == queue_size) return;  // cannot happen: events wait while room is short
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
    for (std::vector<uint32_t>& row : win.source) row.resize(static_cast<size_t>(win.view_w));
    win.upper.resize(static_cast<size_t>(w));
    win.lower.resize(static_cast<size_t>(w));
}

// Row `y` of the screen, columns x0..x1, in the window's pixels: from the two rows at hand, or
// converted into the one of them that is not `keep` (the other row wanted at the same time).
const uint32_t* source_row(const Screen& s, int y, int x0, int x1, int keep) {
    for (size_t i = 0; i < 2; ++i)
        if (win.source_y[i] == y) return win.source[i].data();
    const size_t slot = win.source_y[0] == keep ? 1 : 0;
    render_pixels(s, Rect{x0, y, x1, y + 1}, win.source[slot].data() + x0, win.view_w, win.lut);
    win.source_y[slot] = y;
    return win.source[slot].data();
}

// Scales the part of the screen that shows its pixels `r` into the window's surface, a row of
// the screen converted at a time, and returns where it went, in window pixels.
SDL_Rect scale(const Screen& s, const Rect& r) {
    int x0, x1, y0, y1;
    win.columns.cover(r.x0, r.x1, x0, x1);
    win.rows.cover(r.y0, r.y1, y0, y1);
    if (x0 >= x1 || y0 >= y1) return {win.area.x + x0, win.area.y + y0, 0, 0};
    const int from = win.columns.first[static_cast<size_t>(x0)];
    const int to = win.columns.second[static_cast<size_t>(x1 - 1)] + 1;
    win.source_y = {-1, -1};
    const SDL_Surface* surface = win.surface;
    auto mix_row = [&](const uint32_t* src, std::vector<uint32_t>& out) {
        for (int x = x0; x < x1; ++x)
            out[static_cast<size_t>(x - x0)] =
                mix(src[win.columns.first[x]], src[win.columns.second[x]], win.columns.weight[x]);
    };
    const size_t n = static_cast<size_t>(x1 - x0);
    for (int y = y0; y < y1; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                static_cast<ptrdiff_t>(win.area.y + y) * surface->pitch) +
                    win.area.x + x0;
        const int first = win.rows.first[y], second = win.rows.second[y], weight = win.rows.weight[y];
        mix_row(source_row(s, first, from, to, second), win.upper);
        if (weight) mix_row(source_row(s, second, from, to, first), win.lower);
        for (size_t i = 0; i < n; ++i) dst[i] = weight ? mix(win.upper[i], win.lower[i], weight) : win.upper[i];
    }
    return {win.area.x + x0, win.area.y + y0, x1 - x0, y1 - y0};
}

// Brings the window up to date with `s`: its dirty rectangle, or everything after a change of
// mode or window.
void draw(Screen& s) {
    int window_w, window_h;
    SDL_GetWindowSize(win.window, &window_w, &window_h);
    if (window_w > win.max_w || window_h > win.max_h) return;  // made too large: it is being shrunk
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
        if (win.whole) SDL_FillRect(surface, nullptr, win.lut[0]);
        const SDL_Rect shown = scale(s, r);
        if (win.whole) SDL_UpdateWindowSurface(win.window);
        else SDL_UpdateWindowSurfaceRects(win.window, &shown, 1);
    }
    s.dirty = {};
    win.whole = false;
}

// "dravenok - help" or "dravenok - picture", or the message of the moment; " - REC" after it
// while the screen is being recorded, however the recording started or stopped (a write that
// failed ends it too).
void update_title() {
    std::string title = "dravenok - ";
    if (win.message_until)
        title += win.message;
    else
        title += win.screen && win.screen->mode == Mode::graphics ? "picture" : "help";
    if (recording()) title += " - REC";
    if (title == win.title) return;
    win.title = title;
    SDL_SetWindowTitle(win.window, title.c_str());
}

void say(const std::string& message) {
    std::fprintf(stderr, "dravenok: %s\n", message.c_str());
    win.message = message;
    win.message_until = std::max<Uint32>(1, SDL_GetTicks() + title_message_ms);
    update_title();
}

// The screen as it is seen: in the 4:3 shape (640x480, the text screen's 400 rows and the
// EGA's 350 stretched by repeating whole rows in a fixed pattern, 5 rows to 6 for the text
// screen), or with DRAVENOK_SCALE=integer at its own size.
std::vector<uint8_t> seen_colours(const Screen& s, int& w, int& h) {
    const int rows = s.view_height();
    w = s.view_width();
    h = win.scale == Scale::integer ? rows : w * 3 / 4;
    std::vector<uint8_t> own(static_cast<size_t>(w) * rows), seen(static_cast<size_t>(w) * h);
    render_colours(s, Rect{0, 0, w, rows}, own.data(), w);
    for (int y = 0; y < h; ++y) {
        const int from = y * rows / h;
        std::copy_n(&own[static_cast<size_t>(from) * w], w, &seen[static_cast<size_t>(y) * w]);
    }
    return seen;
}

// dravenok-NNNN.png in the pictures folder, the first number whose name is free: created
// exclusively and never through a symbolic link, so that nothing already there is written over.
void save_screenshot() {
    if (!win.screen) return;
    const std::string dir = pictures_dir(win.screenshots);
    char resolved[PATH_MAX];
    const std::string folder = realpath(dir.c_str(), resolved) ? resolved : dir;
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/dravenok-%04d.png", n);
        const std::string path = folder + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (!f) {
            say("cannot write the screenshot " + path + ": " + std::strerror(errno));
            if (fd >= 0) close(fd);
            return;
        }
        int w, h;
        const std::vector<uint8_t> colours = seen_colours(*win.screen, w, h);
        errno = 0;
        if (write_png(f, w, h, colours.data())) {
            say("screenshot " + path);
        } else {
            const int error = errno;
            unlink(path.c_str());
            say("cannot write the screenshot " + path + ": " + (error ? std::strerror(error) : "the PNG writer failed"));
        }
        return;
    }
    say("no free name for a screenshot in " + folder);
}

// The pointer is shown again on every move, and hidden once it has rested over the picture.
void pointer_moved() {
    if (!win.pointer_until) SDL_ShowCursor(SDL_ENABLE);
    win.pointer_until = std::max<Uint32>(1, SDL_GetTicks() + pointer_rest_ms);
}

bool pointer_over_picture() {
    if (SDL_GetMouseFocus() != win.window || !win.surface) return false;
    int x, y, w, h;
    SDL_GetMouseState(&x, &y);
    SDL_GetWindowSize(win.window, &w, &h);
    if (w < 1 || h < 1) return false;
    // The window's points to its framebuffer's pixels, which differ on high-density screens.
    x = x * win.surface_w / w;
    y = y * win.surface_h / h;
    const SDL_Rect& a = win.area;
    return x >= a.x && y >= a.y && x < a.x + a.w && y < a.y + a.h;
}

// What is due by now: the title's message ends, the resting pointer hides.
void run_timers() {
    const Uint32 now = SDL_GetTicks();
    if (win.message_until && SDL_TICKS_PASSED(now, win.message_until)) {
        win.message_until = 0;
        update_title();
    }
    if (win.pointer_until && SDL_TICKS_PASSED(now, win.pointer_until)) {
        win.pointer_until = 0;
        if (pointer_over_picture()) SDL_ShowCursor(SDL_DISABLE);
    }
}

// Milliseconds until the next timer is due, or -1 when none runs: the key wait then blocks
// for good, costing no CPU.
int next_timer() {
    const Uint32 now = SDL_GetTicks();
    long wait = -1;
    for (const Uint32 due : {win.message_until, win.pointer_until}) {
        if (!due) continue;
        const long left = SDL_TICKS_PASSED(now, due) ? 0 : static_cast<long>(due - now);
        if (wait < 0 || left < wait) wait = left;
    }
    return static_cast<int>(wait);
}

// F11: a recording into the pictures folder, its first frame the screen as it is now.
void toggle_recording() {
    if (recording()) {
        stop_recording();
        if (!win.recording.empty()) std::fprintf(stderr, "dravenok: recorded the screen to %s\n", win.recording.c_str());
        win.recording.clear();
    } else {
        win.recording = start_numbered_recording(pictures_dir(win.screenshots), win.record_delay);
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
    case SDL_MOUSEMOTION:
        pointer_moved();
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            win.whole = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            win.whole = true;
            // Another program may resize the window beyond the maximum it was given; a picture
            // larger than the screen shows nothing more and would cost its size in memory.
            if (e.window.data1 > win.max_w || e.window.data2 > win.max_h)
                SDL_SetWindowSize(win.window, std::min(e.window.data1, win.max_w), std::min(e.window.data2, win.max_h));
            break;
        }
        break;
    }
}

// The events waiting, as long as the key queue has room for what one event can bring.
void handle_pending() {
    SDL_Event e;
    while (win.key_count <= queue_size - event_room && SDL_PollEvent(&e)) handle(e);
}

// Of X's own events only the destruction of the window is kept (SDL itself overlooks it).
int keep_destruction(void*, SDL_Event* e) {
    if (e->type != SDL_SYSWMEVENT) return 1;
    const SDL_SysWMmsg* m = e->syswm.msg;
    if (m && m->subsystem == SDL_SYSWM_X11 && m->msg.x11.event.type == DestroyNotify &&
        m->msg.x11.event.xdestroywindow.window == win.x_window && win.x_window) {
        win.destroyed = true;
        return 1;
    }
    return 0;
}

// Xlib calls this when the connection to the X server is gone (the server ended, or killed
// this client); it must not return, and there is no way back through SDL.
int on_display_lost(Display*) {
    report("dravenok: the connection to the display was lost");
    end_run_now(4);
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

void set_hints() {
    // The run time catches the fatal signals itself; SDL would turn them into a close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A program that waits for a key has no reason to keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

// How long the display has for the connections of the window's own: the one that checks the
// authorisation, and SDL's from its start to a window. A display that answered the first
// check can still leave them waiting for good.
constexpr int display_wait_ms = 2000;

// A connection to the X server as SDL will make it, on a thread of its own so that a server
// that does not answer costs no more than display_wait_ms; the thread is then left to end by
// itself (a third of a millisecond where the server answers).
bool x_connection_accepted() {
    struct Attempt {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false, accepted = false;
    };
    const auto attempt = std::make_shared<Attempt>();
    try {
        std::thread([attempt] {
            xcb_connection_t* c = xcb_connect(nullptr, nullptr);
            const bool accepted = !xcb_connection_has_error(c);
            xcb_disconnect(c);
            const std::lock_guard<std::mutex> hold(attempt->mutex);
            attempt->done = true;
            attempt->accepted = accepted;
            attempt->ended.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    std::unique_lock<std::mutex> hold(attempt->mutex);
    return attempt->ended.wait_for(hold, std::chrono::milliseconds(display_wait_ms), [&] { return attempt->done; }) &&
           attempt->accepted;
}

// While it lives, SDL has display_wait_ms to come back from the display; else the program ends
// with a message and the status of a window that cannot be opened (2).
class DisplayWatch {
public:
    DisplayWatch()
        : thread_([this] {
              std::unique_lock<std::mutex> hold(mutex_);
              if (ended_.wait_for(hold, std::chrono::milliseconds(display_wait_ms), [this] { return done_; })) return;
              const char said[] = "dravenok: cannot open a window: the display does not answer\n";
              if (write(STDERR_FILENO, said, sizeof said - 1) < 0) {}
              _exit(2);
          }) {}
    ~DisplayWatch() {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// A display server is asked directly, and with a time limit (app/display.h), never through
// SDL: its start-up takes ten milliseconds, and where the display does not answer it hangs,
// crashes, or falls back to a driver that shows nothing. An X server that answered is then
// connected to as SDL will, which checks the authorisation.
bool window_available() {
    const char* system = answering_display();
    if (!system) return false;
    return std::strcmp(system, "x11") != 0 || x_connection_accepted();
}

void window_close() {
    if (win.window) SDL_DestroyWindow(win.window);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
    XSetIOErrorHandler(nullptr);
    win = Window{};
}

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

bool window_open(const HostOptions& options) {
    win = Window{};
    win.scale = options.scale;
    win.screenshots = options.screenshots;
    win.record_delay = options.record_delay;
    set_hints();
    // An X request about a window that another client has just destroyed fails harmlessly;
    // Xlib's own handler would end the program for it (status 1). Set before SDL starts, so
    // that SDL's handler, which passes errors on to the one it found, passes them here.
    XSetErrorHandler(ignore_x_error);
    // Only the window system that answered: never a fallback that shows nothing (offscreen,
    // dummy) or takes the console's devices.
    const char* system = answering_display();
    if (!system) {
        std::fprintf(stderr, "dravenok: cannot open a window: no display answers\n");
        return false;
    }
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, system, SDL_HINT_OVERRIDE);
    const DisplayWatch watch;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "dravenok: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    if (std::strcmp(system, "x11") == 0) XSetIOErrorHandler(on_display_lost);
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
    // The smallest window shows every screen at one pixel a pixel.
    SDL_SetWindowMinimumSize(win.window, max_width, max_height);
    if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(window_icon), window_icon_size,
                                                               window_icon_size, 32, window_icon_size * 4,
                                                               SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(win.window, icon);
        SDL_FreeSurface(icon);
    }
    update_title();
    // Nothing but the keyboard, the pointer's moves and the window's own events wakes the key wait.
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_KEYUP, SDL_TEXTEDITING})
        SDL_EventState(type, SDL_IGNORE);
    find_maximum_size();
    SDL_SetWindowMaximumSize(win.window, win.max_w, win.max_h);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(win.window, &info) && info.subsystem == SDL_SYSWM_X11) win.x_window = info.info.x11.window;
    SDL_SetEventFilter(keep_destruction, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    pointer_moved();  // a pointer already over the window rests from now on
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
        if (win.destroyed) {
            report("dravenok: the window was destroyed by another program");
            return key_lost;
        }
        if (win.closed) return key_quit;
        if (win.key_count) {
            const int key = win.keys[win.key_head];
            win.key_head = (win.key_head + 1) % queue_size;
            --win.key_count;
            return key;
        }
        SDL_Event e;
        if (!SDL_PollEvent(&e)) {
            flush_trace();  // only now does the program wait for its user
            const int timer = next_timer();
            if (timer >= 0) {
                const bool got = SDL_WaitEventTimeout(&e, timer) != 0;
                run_timers();
                if (!got) continue;
            } else if (!SDL_WaitEvent(&e)) {
                report("dravenok: the window lost its display: %s", SDL_GetError());
                return key_lost;
            }
        }
        handle(e);
        handle_pending();
        if (win.whole && win.screen && !win.key_count) draw(*win.screen);
    }
}

// The window goes with the process.
void window_restore() {}

}  // namespace

const Host dravenok_host = {window_available, window_open, window_close,
                          window_show, window_wait_key,  window_restore};

}  // namespace dravenok
