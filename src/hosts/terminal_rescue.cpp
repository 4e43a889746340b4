// Giving the terminal back: the reset of everything the host and ncurses set, made ready
// before the terminal is taken over so that a signal handler may write it too, and the
// signals that stop, continue and resize the program. Every way out (close, a fatal signal, a
// stop) passes through give_back, which writes only these bytes and sets the saved modes back.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include "hosts/terminal.h"
#include "system/writes.h"

namespace dravenok::terminal {

volatile sig_atomic_t resized = 0, continued = 0;

namespace {

struct Rescue {
    char reset[256];  // scrolling region, attributes, cursor, keypad and alternate screen as they were
    size_t reset_size = 0;
    char shape_reset[32];  // the terminal's own cursor shape
    size_t shape_reset_size = 0;
    termios modes{};                   // the terminal's modes as found
    int wake = -1;                     // write end of the pipe that wakes the key wait
    volatile sig_atomic_t active = 0;  // the terminal is ours
    volatile sig_atomic_t shaped = 0;  // the cursor's shape has been changed
    struct sigaction old_winch {
    }, old_tstp{}, old_cont{};
};
Rescue rescue;

void wake_key_wait() {
    const int saved = errno;
    const char byte = 0;
    const ssize_t written = write(rescue.wake, &byte, 1);  // a full pipe wakes the wait just as well
    (void)written;
    errno = saved;
}

void on_resize(int) {
    resized = 1;
    wake_key_wait();
}

void on_continue(int) {
    continued = 1;
    wake_key_wait();
}

// Stops with the terminal given back. Where the stop is discarded (an orphaned process
// group) the program goes on at once, and in both cases the key wait takes over again.
void on_stop(int sig) {
    const int saved = errno;
    start_last_writes();
    give_back();
    struct sigaction stop {
    }, mine{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(sig, &stop, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    sigaction(sig, &mine, nullptr);
    continued = 1;
    wake_key_wait();
    errno = saved;
}

void catch_signal(int sig, void (*handler)(int), struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, old);
}

// Precomputed with tputs, so that padding is expanded once, here.
char* sink = nullptr;
size_t* sink_size = nullptr;
size_t sink_capacity = 0;
int put_into_sink(int c) {
    if (*sink_size < sink_capacity) sink[(*sink_size)++] = static_cast<char>(c);
    return c;
}

// Writes what is precomputed from these capabilities (tputs' padding expanded) into `buffer`.
void precompute(char* buffer, size_t capacity, size_t& size, const char* prefix,
                std::initializer_list<const char*> caps) {
    sink = buffer;
    sink_size = &size;
    sink_capacity = capacity;
    size = 0;
    for (const char* p = prefix; *p; ++p) put_into_sink(*p);
    for (const char* s : caps)
        if (valid(s)) tputs(s, 1, put_into_sink);
}

// A capability with two numbers, or nothing where the terminal has none.
std::string with_numbers(const char* name, int a, int b) {
    const char* cap = tigetstr(name);
    const char* s = valid(cap) ? tiparm(cap, a, b) : nullptr;
    return s ? s : "";
}

}  // namespace

bool valid(const char* cap) { return cap && cap != reinterpret_cast<const char*>(-1); }

void write_out(const char* p, size_t n) { dravenok::write_all(STDOUT_FILENO, p, n); }

bool keep_modes() { return tcgetattr(STDOUT_FILENO, &rescue.modes) == 0; }

int catch_signals() {
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    rescue.wake = wake[1];
    resized = 0;
    continued = 0;
    catch_signal(SIGWINCH, on_resize, &rescue.old_winch);
    catch_signal(SIGTSTP, on_stop, &rescue.old_tstp);
    catch_signal(SIGCONT, on_continue, &rescue.old_cont);
    return wake[0];
}

void release_signals(int wake_read) {
    sigaction(SIGWINCH, &rescue.old_winch, nullptr);
    sigaction(SIGTSTP, &rescue.old_tstp, nullptr);
    sigaction(SIGCONT, &rescue.old_cont, nullptr);
    close(wake_read);
    close(rescue.wake);
    rescue.wake = -1;
}

void take_charge() { rescue.active = 1; }

void keep_shape_reset(const char* cap) {
    precompute(rescue.shape_reset, sizeof rescue.shape_reset, rescue.shape_reset_size, "", {cap});
}

// The reset for the terminal's rows (all of them, not only those drawn in): the attributes
// and colours, the scrolling region over the whole terminal (ncurses sets one, and a terminal
// keeps it after the alternate screen), the cursor at the bottom left (where the shell goes on
// where there is no alternate screen), shown, the keypad mode and the alternate screen left.
// Signals wait meanwhile: their handlers write it.
void prepare_reset(int rows, const char* end_image) {
    rows = std::max(rows, 1);
    const std::string region = with_numbers("csr", 0, rows - 1), bottom = with_numbers("cup", rows - 1, 0);
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    precompute(rescue.reset, sizeof rescue.reset, rescue.reset_size, end_image,
               {tigetstr("sgr0"), tigetstr("op"), region.c_str(), bottom.c_str(), tigetstr("cnorm"), tigetstr("rmkx"),
                tigetstr("rmcup")});
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The underline once the cursor is first shown, after what ncurses wrote (it knows no shapes).
void shape_cursor(const std::string& shape) {
    if (rescue.shaped || shape.empty()) return;
    write_out(shape.data(), shape.size());
    rescue.shaped = 1;
}

// Within the last writes' time: a terminal whose output is not read (a stalled link, a stopped
// client) gets what fits, and its modes back all the same.
void give_back() {
    if (!rescue.active) return;
    rescue.active = 0;
    if (rescue.shaped) write_last(STDOUT_FILENO, rescue.shape_reset, rescue.shape_reset_size);
    rescue.shaped = 0;
    write_last(STDOUT_FILENO, rescue.reset, rescue.reset_size);
    tcsetattr(STDOUT_FILENO, TCSANOW, &rescue.modes);
}

// ncurses leaves the terminal it no longer has, then sets it all up again. It leaves from an
// alternate screen entered for it, so that its leaving puts the cursor back where the shell
// left it, not where the program started.
void take_back() {
    continued = 0;
    char enter[64];
    size_t enter_size;
    precompute(enter, sizeof enter, enter_size, "", {tigetstr("smcup")});
    write_out(enter, enter_size);
    endwin();
    rescue.active = 1;
}

}  // namespace dravenok::terminal
