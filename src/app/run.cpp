// The run of the program on its host, its key wait and its ways out.
#include "app/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "hosts/host.h"
#include "numbers/numbers.h"
#include "pc/console.h"
#include "pc/graphics.h"
#include "pc/runtime.h"
#include "pc/trace.h"
#include "pictures/record.h"
#include "pictures/snapshot.h"
#include "system/files.h"
#include "system/report.h"
#include "system/writes.h"

namespace dravenok {
namespace {

// The host of the run in progress; the key wait and the signal handler reach it here.
const Host* running = nullptr;
unsigned long key_waits = 0;

// What changed since the host was last shown the screen: the changed rectangles of the key
// waits since then, at which keys were waiting.
Rect unshown;

// Every signal whose default action ends the process, but SIGKILL; the real-time signals
// from SIGRTMIN to SIGRTMAX besides.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The faults among them: the sanitizers report these, so they are caught only where there is
// a terminal or a window to give back.
constexpr int fault_signals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

bool is_fault(int sig) {
    for (int f : fault_signals)
        if (f == sig) return true;
    return false;
}

void on_fatal_signal(int sig) {
    start_last_writes();
    finish_recording_from_signal();
    if (running) running->restore_from_signal();
    write_held_reports_from_signal();
    flush_trace_from_signal();
    _exit(128 + sig);
}

// The handlers replaced for the run, put back after it (a test or the fuzzer running the
// program in-process keeps its own), and the alternate stack the handler runs on, so that it
// runs after a stack overflow too.
struct Replaced {
    int sig;
    struct sigaction previous;
};
struct Signals {
    Replaced replaced[64];
    size_t count = 0;
    bool own_stack = false;
    stack_t previous_stack{};
};
Signals signals;
alignas(16) char signal_stack[128 * 1024];

// sigaltstack where there is one: the browser's C library has none (nor signals from outside).
int alternate_stack(const stack_t* stack, stack_t* previous) {
#ifdef __EMSCRIPTEN__
    (void)stack;
    (void)previous;
    return -1;
#else
    return sigaltstack(stack, previous);
#endif
}

// A signal is caught where its disposition is the default: one ignored from the start (nohup)
// stays ignored, and a handler that someone running the program in-process installed stays
// theirs. Faults are taken over from the sanitizers' handlers where `catch_faults`.
void catch_signals(bool catch_faults) {
    signals.count = 0;
    stack_t current{};
    if (alternate_stack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t mine{};
        mine.ss_sp = signal_stack;
        mine.ss_size = sizeof signal_stack;
        signals.own_stack = alternate_stack(&mine, &signals.previous_stack) == 0;
    }
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_ONSTACK;
    sigfillset(&sa.sa_mask);
    auto consider = [&](int sig) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) != 0) return;
        const bool handled = (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL;
        const bool ignored = !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
        if (ignored || (is_fault(sig) ? !catch_faults : handled)) return;
        Replaced& r = signals.replaced[signals.count];
        if (sigaction(sig, &sa, &r.previous) == 0) {
            r.sig = sig;
            ++signals.count;
        }
    };
    for (int sig : ending_signals) consider(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && signals.count < std::size(signals.replaced); ++sig) consider(sig);
}

void release_signals() {
    while (signals.count > 0) {
        const Replaced& r = signals.replaced[--signals.count];
        sigaction(r.sig, &r.previous, nullptr);
    }
    if (signals.own_stack) alternate_stack(&signals.previous_stack, nullptr);
    signals.own_stack = false;
}

// The screen handed to the host unless keys are waiting for it, which would change it again
// before anyone could see it, with all that changed since the host last had it. (The PC marks
// all of the view at a change of mode and at the run's start, the console's reset.)
void show_screen() {
    unshown.add(screen.dirty);
    if (running->keys_waiting()) return;
    running->show(screen, unshown.clipped(screen.view_width(), screen.view_height()));
    unshown = {};
}

// The keyboard read of a run: the numbers, the snapshot, the recording's frame and the host
// see the screen as it is, then the changed rectangle starts again, and the host's next key
// is waited for. When no key will ever come the program ends: status 3 when the input ran
// out, 0 when the user closed the window, 4 when the host lost its input or its window.
int wait_for_key() {
    numbers_due(++key_waits);
    take_snapshot(screen);
    record_frame(screen);
    show_screen();
    screen.dirty = {};
    const int key = running->wait_key();
    if (key == key_end_of_input) {
        report("dravenok: the keys on standard input ran out");
        exit(3);
    }
    if (key == key_quit) exit(0);
    if (key == key_lost) exit(4);
    return key;
}

// Under a host that draws on standard output (the terminal), an output setting that names it
// would write into the screen: the usage error, or empty.
std::string output_on_the_screen(const Settings& settings) {
    if (settings.host != HostName::terminal) return "";
    const std::pair<const std::string&, const char*> outputs[] = {{settings.trace, "trace"},
                                                                  {settings.numbers, "numbers"}};
    for (const auto& [path, name] : outputs)
        if (!path.empty() && is_standard_output(path.c_str()))
            return std::string("the ") + name + " (" + path + ") would go into the screen that the terminal host " +
                   "draws on standard output; send it to a file, or choose another host";
    return "";
}

// The window's screenshots folder named by a setting, made where missing (as the window's
// pictures_dir makes it), that cannot take a file: reported now, a failed output, rather than
// at the first F12.
void check_screenshots(const Settings& settings) {
    const char* dir = settings.screenshots.c_str();
    if (!*dir || settings.host != HostName::window) return;
    mkdir(dir, 0777);
    struct stat st;
    const int error = stat(dir, &st) != 0             ? errno
                      : !S_ISDIR(st.st_mode)          ? ENOTDIR
                      : access(dir, W_OK | X_OK) != 0 ? errno
                                                      : 0;
    if (!error) return;
    report("dravenok: cannot save screenshots to %s: %s", dir, std::strerror(error));
    note_failed_output();
}

// The run's files closed, the recording's last frame given its time; the trace before what
// the program printed, when both go to standard output.
void close_outputs() {
    stop_recording();
    close_numbers();
    close_trace();
    open_snapshots("");
}

void write_printed() {
    const std::string printed = take_printed();
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    std::fflush(stdout);
}

// What a host's end_run_now writes out first: the held reports, the trace and what the
// program printed.
[[noreturn]] void end_run_at_once(int status) {
    hold_reports(false);
    flush_trace();
    write_printed();
    _exit(status);
}

}  // namespace

int run_program(const Settings& settings, const Host& host, int (*entry)()) {
    take_failed_output();
    if (const std::string taken = output_on_the_screen(settings); !taken.empty()) {
        report("dravenok: %s", taken.c_str());
        return 2;
    }
    // First: the trace may go into the snapshots' directory.
    if (const std::string refused = open_snapshots(settings.snapshots); !refused.empty()) {
        report("dravenok: %s=%s holds %s; move it or choose another directory", settings.snapshots_from.c_str(),
               settings.snapshots.c_str(), refused.c_str());
        return 2;
    }
    open_trace(settings.trace);
    open_numbers(settings.numbers);
    // Headless keys come as fast as they are read: there a frame lasts 200 ms unless told.
    if (!settings.record.empty())
        start_recording(settings.record, settings.record_delay     ? settings.record_delay
                                         : &host == &host_headless ? 200
                                                                   : 0);
    check_screenshots(settings);
    if (take_failed_output()) {  // each said already: none of them starts the run
        close_outputs();
        return failed_output_status;
    }
    key_waits = 0;
    unshown = {};
    install_adapter(settings.adapter);
    reset_console();
    set_initial_values(settings.initial);
    set_language(settings.language);
    take_printed();
    running = &host;
    set_keyboard(wait_for_key);
    set_end_run(end_run_at_once);
    int status;
    catch_signals(running != &host_headless);
    HostOptions options;
    options.terminal_pixels = settings.terminal_pixels;
    options.scale = settings.scale;
    options.screenshots = settings.screenshots;
    options.record_delay = settings.record_delay;
    if (!running->open(options)) {
        status = 2;
    } else {
        try {
            status = entry();
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        running->close();
    }
    release_signals();
    set_keyboard(nullptr);
    set_end_run(nullptr);
    running = nullptr;
    hold_reports(false);
    close_outputs();
    write_printed();
    return take_failed_output() && status == 0 ? failed_output_status : status;
}

}  // namespace dravenok
