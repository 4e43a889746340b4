// Measures a program's window from the X server's side: it starts the program, watches its
// window's damage (every picture the program puts up) and prints one "name value" line per
// figure: start to first picture, key press to finished picture, CPU while waiting, the
// last picture after a burst of keys from xdotool, peak memory and threads.
//   window_probe SETUP_KEYS BURST_KEYS COMMAND [ARGS...]
//   window_probe --start COMMAND [ARGS...]   the first picture alone, then the program is ended
// SETUP_KEYS (comma-separated keysyms, or "-") go first, BURST_KEYS is the xdotool key list.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "window_probe: %s\n", what);
    std::exit(1);
}

struct Probe {
    Display* display = nullptr;
    int damage_event = 0;
    Window window = 0;
    pid_t pid = 0;
    Clock::time_point last_damage;
    long damages = 0;
    int threads = 0;  // the most seen

    // Handles the X events that arrive within `timeout_ms`; false when none came.
    bool pump(int timeout_ms) {
        if (!XPending(display)) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            if (poll(&p, 1, timeout_ms) <= 0) return false;
        }
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            // Every top-level window is watched from its creation on: the program's window is
            // the one it maps, and SDL replaces it by another when it turns to OpenGL.
            if (e.type == CreateNotify && !e.xcreatewindow.override_redirect) {
                XDamageCreate(display, e.xcreatewindow.window, XDamageReportRawRectangles);
            } else if (e.type == MapNotify && !e.xmap.override_redirect) {
                window = e.xmap.window;
            } else if (e.type == damage_event + XDamageNotify) {
                last_damage = Clock::now();
                ++damages;
            }
        }
        return true;
    }
    // Waits for the next picture, then until none has come for `quiet_ms`.
    bool settle(int quiet_ms, int timeout_ms = 10000) {
        const long before = damages;
        const auto start = Clock::now();
        while (damages == before) {
            if (ms_since(start) > timeout_ms) return false;
            pump(50);
        }
        while (ms_since(last_damage) < quiet_ms) pump(quiet_ms);
        return true;
    }
    void key(const char* name) {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
        if (!code) fail("unknown key");
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
    }
    std::string status(const char* field) {
        std::ifstream f("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(f, line);)
            if (line.rfind(field, 0) == 0) return line.substr(std::strlen(field));
        return "";
    }
    void count_threads() { threads = std::max(threads, std::atoi(status("Threads:").c_str())); }
    // CPU time of all the program's threads, in nanoseconds.
    double cpu_ns() {
        const std::string dir = "/proc/" + std::to_string(pid) + "/task";
        double total = 0;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* t = readdir(d)) {
                if (t->d_name[0] == '.') continue;
                std::ifstream f(dir + "/" + t->d_name + "/schedstat");
                double on_cpu = 0;
                f >> on_cpu;
                total += on_cpu;
            }
            closedir(d);
        }
        return total;
    }
};

pid_t spawn(char** argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    return pid;
}

void print(const char* name, double value, const char* unit) { std::printf("%s %.3f %s\n", name, value, unit); }

}  // namespace

int main(int argc, char** argv) {
    const bool start_only = argc >= 3 && std::strcmp(argv[1], "--start") == 0;
    if (argc < 4 && !start_only) {
        std::fprintf(stderr,
                     "usage: window_probe SETUP_KEYS BURST_KEYS COMMAND [ARGS...] | --start COMMAND [ARGS...]\n");
        return 2;
    }
    Probe p;
    p.display = XOpenDisplay(nullptr);
    if (!p.display) fail("cannot open the display");
    int error_base, major, minor;
    if (!XDamageQueryExtension(p.display, &p.damage_event, &error_base)) fail("no DAMAGE extension");
    if (!XTestQueryExtension(p.display, &error_base, &error_base, &major, &minor)) fail("no XTEST extension");
    // A damage object outlived by its window is an error to ignore, not to end on.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSelectInput(p.display, DefaultRootWindow(p.display), SubstructureNotifyMask);
    XSync(p.display, False);

    const auto started = Clock::now();
    p.pid = spawn(argv + (start_only ? 2 : 3));
    if (!p.settle(0)) fail("no picture from the program");
    print("first_picture", ms_between(started, p.last_damage), "ms");
    int status = 0;
    if (start_only) {
        kill(p.pid, SIGTERM);
        waitpid(p.pid, &status, 0);
        return 0;
    }
    p.settle(300, 300);
    p.count_threads();
    XSetInputFocus(p.display, p.window, RevertToParent, CurrentTime);
    if (std::strcmp(argv[1], "-") != 0) {
        std::stringstream keys(argv[1]);
        for (std::string k; std::getline(keys, k, ',');) p.key(k.c_str());
        p.settle(300);
    }

    std::vector<double> latencies;
    for (int i = 0; i < 30; ++i) {
        const auto pressed = Clock::now();
        p.key("z");
        if (!p.settle(50)) fail("no picture after a key");
        latencies.push_back(ms_between(pressed, p.last_damage));
    }
    std::sort(latencies.begin(), latencies.end());
    print("key_to_picture_median", latencies[latencies.size() / 2], "ms");
    print("key_to_picture_max", latencies.back(), "ms");
    p.count_threads();

    const double cpu_before = p.cpu_ns();
    const auto idle_start = Clock::now();
    while (ms_since(idle_start) < 10000) p.pump(1000);
    print("idle_cpu", (p.cpu_ns() - cpu_before) / (ms_since(idle_start) * 1e6) * 100, "%");

    std::vector<std::string> words{"xdotool", "key", "--delay", "0"};
    std::stringstream burst(argv[2]);
    int burst_keys = 0;
    for (std::string k; burst >> k; ++burst_keys) words.push_back(k);
    std::vector<char*> xdotool;
    for (auto& w : words) xdotool.push_back(w.data());
    xdotool.push_back(nullptr);
    const long damages_before = p.damages;
    const auto burst_start = Clock::now();
    const pid_t sender = spawn(xdotool.data());
    while (waitpid(sender, &status, WNOHANG) == 0) p.pump(1);
    const auto sent = Clock::now();
    while (p.pump(300)) {}
    print("burst_keys", burst_keys, "keys");
    print("burst_sending", ms_between(burst_start, sent), "ms");
    print("burst_pictures", static_cast<double>(p.damages - damages_before), "damage events");
    print("burst_last_picture_after_last_key", ms_between(sent, p.last_damage), "ms");
    p.count_threads();

    print("peak_memory", std::atof(p.status("VmHWM:").c_str()) / 1024, "MB");
    print("threads", p.threads, "threads");

    kill(p.pid, SIGTERM);
    waitpid(p.pid, &status, 0);
    XCloseDisplay(p.display);
    return 0;
}
