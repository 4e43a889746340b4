// What the window tests ask of the X server beyond xdotool: the pixels of a window, the close
// request a window manager would send when the user clicks the close button, and keys for
// characters the keyboard map lacks (xdotool maps them only for the moment of a key press,
// and a program that looks the key up a little later finds it gone).
//   xwin grab WINDOW FILE   writes the window's contents as a binary PPM
//   xwin close WINDOW       sends WM_DELETE_WINDOW
//   xwin map KEYSYM...      puts each keysym on a key of its own that had none
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int grab(Display* d, Window w, const char* path) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 1;
    XImage* image =
        XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return 1;
    FILE* f = std::fopen(path, "wb");
    if (!f) return 1;
    std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            auto channel = [p](unsigned long mask) {
                return static_cast<unsigned char>((p & mask) >> __builtin_ctzl(mask));
            };
            const unsigned char rgb[3] = {channel(image->red_mask), channel(image->green_mask),
                                          channel(image->blue_mask)};
            std::fwrite(rgb, 1, 3, f);
        }
    XDestroyImage(image);
    return std::fclose(f) == 0 ? 0 : 1;
}

int close_window(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    return 0;
}

int map_keysyms(Display* d, char** names, int count) {
    int low, high, per;
    XDisplayKeycodes(d, &low, &high);
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &per);
    int code = high;
    for (int n = 0; n < count; ++n) {
        KeySym wanted = XStringToKeysym(names[n]);
        if (wanted == NoSymbol) return 1;
        auto unused = [&](int c) {
            for (int i = 0; i < per; ++i)
                if (map[(c - low) * per + i] != NoSymbol) return false;
            return true;
        };
        while (code >= low && !unused(code)) --code;
        if (code < low) return 1;
        XChangeKeyboardMapping(d, code--, 1, &wanted, 1);
    }
    XFree(map);
    XSync(d, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool grabbing = argc == 4 && std::strcmp(argv[1], "grab") == 0;
    const bool closing = argc == 3 && std::strcmp(argv[1], "close") == 0;
    const bool mapping = argc >= 3 && std::strcmp(argv[1], "map") == 0;
    if (!grabbing && !closing && !mapping) {
        std::fprintf(stderr, "usage: xwin grab WINDOW FILE | xwin close WINDOW | xwin map KEYSYM...\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xwin: cannot open the display\n");
        return 1;
    }
    const Window w = mapping ? 0 : std::strtoul(argv[2], nullptr, 0);
    const int status = mapping    ? map_keysyms(d, argv + 2, argc - 2)
                       : grabbing ? grab(d, w, argv[3])
                                  : close_window(d, w);
    XCloseDisplay(d);
    return status;
}
