// The window host: the video memory in an SDL2 window, keys from its keyboard.
// The picture fills the 4:3 area the PC's monitor showed (or, with DRAVENOK_SCALE=integer,
// whole-factor pixels at the screen's own proportions), centred on black. It is drawn by the
// CPU straight into the window's framebuffer: no OpenGL context, no renderer, no threads.
// Alt+Enter toggles full screen, F12 saves a screenshot, F11 starts and stops a recording and
// F2 opens and closes the numbers' panel beside the picture; the program sees none of them. The
// title says which screen is up (and "REC" while recording; in full screen a mark beside the
// picture does), and the pointer hides while it rests over the picture. The window stays inside
// the usable area of its screen, and everything drawn is clipped to it at any size. A window
// destroyed by another program or a display that goes away ends the program (status 4).
// Its parts (hosts/window.h): the window on its screens, the drawing, the keys by name.
#include <SDL.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/display.h"
#include "hosts/host.h"
#include "keys/keymap.h"
#include "pc/cp437.h"
#include "pc/trace.h"
#include "pictures/folder.h"
#include "pictures/monitor.h"
#include "pictures/record.h"
#include "pictures/render.h"
#include "pictures/snapshot.h"
#include "system/files.h"
#include "system/report.h"

// Last: their macros (CursorShape, None, ...) would clash with the names above; the window's
// parts (hosts/window.h) bring Xlib too.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "hosts/window.h"
#include "hosts/window_guards.h"

namespace dravenok {

// The icon the build drew (tools/icons.cpp), RGBA.
extern const int window_icon_size;
extern const unsigned char window_icon[];

window::Window window::win;

namespace {

using namespace window;

// How long a message stays in the title, and how long the pointer rests before it hides.
constexpr Uint32 title_message_ms = 2000;
constexpr Uint32 pointer_rest_ms = 2000;

// Events are read only while the queue has this much room: one text input event carries
// at most 31 characters, a key press two values. The rest wait in SDL's queue.
constexpr int event_room = 64;

// A key for the program; the title's message is no longer the news (docs/decisions.md#the-titles-messages).
void push_key(int value) {
    if (win.key_count == queue_size) return;  // cannot happen: events wait while room is short
    win.keys[(win.key_head + win.key_count++) % queue_size] = value;
    win.message_until = 0;
}

// "dravenok - help" or "dravenok - picture" (the window's own keys after it until the first key
// press), or the message of the moment; " - REC" after it while the screen is being recorded,
// however the recording started or stopped (a write that failed ends it too).
void update_title() {
    std::string title = "dravenok - ";
    if (win.message_until)
        title += win.message;
    else
        title += win.screen && win.screen->mode == Mode::graphics ? "picture" : "help";
    if (win.hint && !win.message_until) title += " - F2 numbers, F12 screenshot, F11 record, Alt+Enter full screen";
    if (recording()) title += " - REC";
    if (title == win.title) return;
    win.title = title;
    SDL_SetWindowTitle(win.window, title.c_str());
}

// In the title for a while; on standard error too unless it was reported there already.
void say(const std::string& message, bool reported = false) {
    if (!reported) std::fprintf(stderr, "dravenok: %s\n", message.c_str());
    win.message = message;
    win.message_until = std::max<Uint32>(1, SDL_GetTicks() + title_message_ms);
    update_title();
}

// The screen as it is seen: in the monitor's 4:3 (640x480), or with DRAVENOK_SCALE=integer at
// its own size.
std::vector<uint8_t> seen_colours(const Screen& s, int& w, int& h) {
    w = s.view_width();
    h = win.scale == Scale::integer ? s.view_height() : monitor_size(w).height;
    std::vector<uint8_t> own, seen(static_cast<size_t>(w) * h);
    render_stretched(s, w, h, seen.data(), own);
    return seen;
}

// dravenok-NNNN.png in the pictures folder, the first number whose name is free.
void save_screenshot() {
    if (!win.screen) return;
    const std::string folder = pictures_dir(win.screenshots);
    std::string path;
    const Opened out = create_numbered(folder, "png", path);
    if (out.error == EEXIST) {
        note_failed_output();
        return say("no free name for a screenshot in " + folder);
    }
    FILE* f = out.fd >= 0 ? fdopen(out.fd, "wb") : nullptr;
    if (!f) {
        note_failed_output();
        say("cannot write the screenshot " + path + ": " + (out.reason ? out.reason : std::strerror(errno)));
        if (out.fd >= 0) close(out.fd);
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
        note_failed_output();
        say("cannot write the screenshot " + path + ": " + (error ? std::strerror(error) : "the PNG writer failed"));
    }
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
    const Rect& a = win.scaler.area();
    x -= win.picture_x;
    return x >= a.x0 && y >= a.y0 && x < a.x1 && y < a.y1;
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
        if (!win.recording.empty()) say("recorded the screen to " + win.recording);
        win.recording.clear();
    } else {
        win.recording = start_numbered_recording(pictures_dir(win.screenshots), win.record_delay);
        if (win.recording.empty()) {
            std::string failure = last_report();
            if (failure.rfind("dravenok: ", 0) == 0) failure.erase(0, 10);
            say(failure, true);
        } else {
            say("recording the screen to " + win.recording);
            if (win.screen) record_frame(*win.screen);
        }
    }
    update_title();
    if (recording_unseen() != win.marking) win.whole = true;
}

// F2: the panel opens beside the picture, the window growing by its width where the usable
// area of its screen has room (the font at the largest whole factor the picture's height
// allows that fits), moved left as far as it must to stay there, else the picture making room;
// it closes the way it opened.
void toggle_panel() {
    const SDL_Rect r = window_rect();
    const bool free = !(SDL_GetWindowFlags(win.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED));
    if (win.panel) {
        if (win.panel_grown && free) {
            SDL_SetWindowSize(win.window, std::max(max_width, r.w - win.panel_grown), r.h);
            if (win.panel_shift && r.x == win.panel_x) SDL_SetWindowPosition(win.window, r.x + win.panel_shift, r.y);
        }
        win.panel = false;
        win.panel_grown = win.panel_shift = 0;
    } else {
        win.panel = true;
        win.panel_factor = std::max(1, (win.scaler.area().y1 - win.scaler.area().y0) / 480);
        const SDL_Rect area = usable_area(r);
        const auto [top, left, bottom, right] = frame();
        if (free)
            for (; win.panel_factor >= 1; --win.panel_factor) {
                const int w = r.w + panel_width();
                if (left + w + right > area.w || w > win.max_w) continue;
                win.panel_grown = panel_width();
                win.panel_x = moved_into(r.x, w, left, right, area.x, area.w);
                win.panel_shift = r.x - win.panel_x;
                SDL_SetWindowSize(win.window, w, r.h);
                if (win.panel_shift) SDL_SetWindowPosition(win.window, win.panel_x, r.y);
                break;
            }
        win.panel_factor = std::max(1, win.panel_factor);
    }
    win.whole = true;
    if (win.screen) draw(*win.screen, {});
}

void toggle_full_screen() {
    const bool full = SDL_GetWindowFlags(win.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(win.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    win.whole = true;
}

// A key press: its values, or a key of the window's own (characters come as text input after it).
void press(const SDL_Keysym& k, bool repeat) {
    const PressedKey p = pressed_key(k);
    const PressValues v = press_values(p);
    win.typing = v.typing;
    if (p.key == Key::enter && p.mods.alt) {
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
    if (k.sym == SDLK_F2) {
        if (!repeat) toggle_panel();
        return;
    }
    for (int i = 0; i < v.count; ++i) push_key(v.value[i]);
}

// Typed text, in code page 437; characters it lacks are dropped.
void type(const char* utf8) {
    if (!win.typing) return;  // the press has given its value already
    for (const char* p = utf8; *p;) {
        const int code = unicode_to_cp437(read_utf8(p));
        if (code > 0) push_key(code);
    }
}

void handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: win.closed = true; break;
        case SDL_KEYDOWN:
            win.hint = false;
            update_title();
            press(e.key.keysym, e.key.repeat != 0);
            break;
        case SDL_TEXTINPUT: type(e.text.text); break;
        case SDL_MOUSEMOTION: pointer_moved(); break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_RESTORED: win.whole = true; break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    win.whole = true;
                    // Another program may resize the window beyond the maximum it was given, or beyond
                    // its screen; a picture larger than the screen shows nothing more and would cost
                    // its size in memory.
                    keep_on_screen();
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

// The window's own connection to the X server, from the check of its authorisation until SDL
// has its own: while it is open, a server that resets when its last client leaves (Xvfb, and
// X servers started without a display manager) cannot reset, and so close SDL's connection in
// the middle of its setup, because another client that polls the display has just left.
int held_x_connection = -1;

void let_go_of_the_x_connection() {
    if (held_x_connection >= 0) close(held_x_connection);
    held_x_connection = -1;
}

// While it lives, SDL has display_wait_ms to come back from the display; else the program ends
// with a message and the status of a window that cannot be opened (2). A timer's signal, not a
// thread: a process that has had a second thread takes a lock in every character the C
// library reads, and Xlib reads its compose table (some 6,000 lines) so during SDL's start.
class DisplayWatch {
  public:
    DisplayWatch() {
        struct sigaction on_time {};
        on_time.sa_handler = [](int) {
            const char said[] = "dravenok: cannot open a window: the display does not answer\n";
            if (write(STDERR_FILENO, said, sizeof said - 1) < 0) {}
            _exit(2);
        };
        sigemptyset(&on_time.sa_mask);
        sigaction(SIGALRM, &on_time, &before_);
        const itimerval once{{0, 0}, {display_wait_ms / 1000, display_wait_ms % 1000 * 1000}};
        setitimer(ITIMER_REAL, &once, nullptr);
    }
    ~DisplayWatch() {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &before_, nullptr);
    }
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

  private:
    struct sigaction before_ {};
};

// A display server is asked directly, and with a time limit (hosts/display.h), never through
// SDL: its start-up takes ten milliseconds, and where the display does not answer it hangs,
// crashes, or falls back to a driver that shows nothing. An X server that answered is then
// connected to as SDL will, which checks the authorisation; that connection is held until SDL
// has its own.
bool window_available() {
    const char* system = answering_display();
    if (!system) return false;
    if (std::strcmp(system, "x11") != 0) return true;
    let_go_of_the_x_connection();
    held_x_connection = x_client_connection(std::getenv("DISPLAY"), display_wait_ms);
    return held_x_connection >= 0;
}

void window_close() {
    if (win.window) SDL_DestroyWindow(win.window);
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
    XSetIOErrorHandler(nullptr);
    win = Window{};
}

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
    const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
    let_go_of_the_x_connection();
    if (!started) {
        std::fprintf(stderr, "dravenok: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    if (std::strcmp(system, "x11") == 0) XSetIOErrorHandler(on_display_lost);
    // Stay on the plain framebuffer: SDL would otherwise back it with an OpenGL context, which
    // under software GL means 32 threads, eight times the memory and nearly four times the
    // start-up (make bench-window). Wayland has no framebuffer of its own in SDL2, so there
    // SDL's choice stands.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") != 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const SDL_Rect first = first_place();
    win.window = SDL_CreateWindow("dravenok", first.x, first.y, first.w, first.h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Surface* surface = win.window ? SDL_GetWindowSurface(win.window) : nullptr;
    if (!surface || surface->format->BytesPerPixel != 4) {
        std::fprintf(stderr, "dravenok: cannot open a window: %s\n",
                     surface ? "the display has no 32-bit pixels" : SDL_GetError());
        window_close();
        return false;
    }
    // The smallest window shows every screen at one pixel a pixel.
    SDL_SetWindowMinimumSize(win.window, max_width, max_height);
    if (SDL_Surface* icon =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(window_icon), window_icon_size,
                                               window_icon_size, 32, window_icon_size * 4, SDL_PIXELFORMAT_RGBA32)) {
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
    if (SDL_GetWindowWMInfo(win.window, &info) && info.subsystem == SDL_SYSWM_X11) {
        win.x_window = info.info.x11.window;
        win.x_display = info.info.x11.display;
    }
    SDL_SetEventFilter(keep_destruction, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    pointer_moved();  // a pointer already over the window rests from now on
    SDL_StartTextInput();
    return true;
}

// The window's events are taken in only once it has a screen, which its own keys (F12, F11)
// need: its first screen is shown whatever was typed before it.
bool window_keys_waiting() {
    if (win.screen) handle_pending();
    return win.key_count || win.closed || win.destroyed;
}

void window_show(const Screen& s, Rect changed) {
    win.screen = &s;
    update_title();
    draw(s, changed);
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
        if (win.whole && win.screen && !win.key_count) draw(*win.screen, {});
    }
}

// The window goes with the process.
void window_restore() {}

}  // namespace

const Host dravenok_host = {window_available, window_open,     window_close,  window_keys_waiting,
                            window_show,      window_wait_key, window_restore};

}  // namespace dravenok
