// The run of the program on its host, its key wait and its ways out.
#include "hosts/run.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iterator>

#include "hosts/host.h"
#include "hosts/record.h"
#include "hosts/snapshot.h"
#include "pc/console.h"
#include "pc/graphics.h"
#include "pc/runtime.h"
#include "pc/trace.h"

namespace dravenok {
namespace {

// The host of the run in progress; the key wait and the signal handler reach it here.
const Host* running = nullptr;

constexpr int fatal_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT};

void on_fatal_signal(int sig) {
    finish_recording_from_signal();
    if (running) running->restore_from_signal();
    _exit(128 + sig);
}

// The handlers in force before the run, put back after it (a test or the fuzzer running the
// program in-process keeps its own).
struct sigaction previous[std::size(fatal_signals)];

// SIGSEGV and SIGABRT are caught only where there is a terminal or window to give back, so
// that the sanitizers keep reporting them everywhere else.
void catch_signals(bool catch_faults) {
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(fatal_signals); ++i) {
        const int sig = fatal_signals[i];
        sigaction(sig, catch_faults || (sig != SIGSEGV && sig != SIGABRT) ? &sa : nullptr, &previous[i]);
    }
}

void release_signals() {
    for (size_t i = 0; i < std::size(fatal_signals); ++i) sigaction(fatal_signals[i], &previous[i], nullptr);
}

// The keyboard read of a run: shows the screen (and takes a snapshot), then blocks for the
// host's next key. When no key will ever come the program ends: status 3 when the input ran
// out, 0 when the user closed the window.
int wait_for_key() {
    take_snapshot(screen);
    record_frame(screen);
    running->show(screen);
    const int key = running->wait_key();
    if (key == key_end_of_input) {
        std::fprintf(stderr, "dravenok: the keys on standard input ran out\n");
        exit(3);
    }
    if (key == key_quit) exit(0);
    return key;
}

}  // namespace

int run_program(const Settings& settings, int (*entry)()) {
    open_trace(settings.trace);
    open_snapshots(settings.snapshots);
    install_adapter(settings.adapter);
    reset_console();
    take_printed();
    running = settings.host;
    set_keyboard(wait_for_key);
    int status;
    if (!running->open(settings)) {
        status = 2;
    } else {
        // Headless keys come as fast as they are read: there a frame lasts 200 ms unless told.
        if (!settings.record.empty())
            start_recording(settings.record, settings.record_delay ? settings.record_delay
                                             : running == &host_headless ? 200 : 0);
        catch_signals(running != &host_headless);
        try {
            status = entry();
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        stop_recording();
        running->close();
        release_signals();
    }
    set_keyboard(nullptr);
    running = nullptr;
    const std::string printed = take_printed();
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    std::fflush(stdout);
    close_trace();
    return status;
}

}  // namespace dravenok
