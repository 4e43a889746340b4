// The soak benchmark: a long random session of the picture's commands in both cases,
// two-value keys, unbound values and help-screen visits with random edits. It runs the built
// program headless (snapshots and trace off) on 10^4 and on 10^6 commands read from a file,
// reports commands per second and peak memory, fails when the peak grows with the number of
// commands, and replays the long session in-process to check the invariants of a finished run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "invariants.h"
#include "pc/screen.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the last field left for the next key read: nothing, a blank the next field skips, or a
// character no field takes, which every later field of the editor leaves alone as well.
enum class Pending { none, blank, junk };

class Session {
  public:
    explicit Session(unsigned seed) : rng_(seed) {}

    // Enter from the help screen, then `n` commands of the picture; the picture still shows.
    std::string commands(long n) {
        std::string keys = "\r";
        for (long i = 0; i < n; ++i) command(keys);
        return keys;
    }

  private:
    std::mt19937 rng_;

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return below(100) < percent; }
    char pick(const std::string& from) { return from[static_cast<size_t>(below(static_cast<int>(from.size())))]; }
    static std::string two(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

    // A byte that is none of these (and not 0).
    char other_than(const std::string& bound) {
        while (true) {
            const char c = static_cast<char>(1 + below(255));
            if (bound.find(c) == std::string::npos) return c;
        }
    }

    void command(std::string& keys) {
        static const std::string letters = "xyzwshnqavbXYZWSHNQAVB";
        const int r = below(100);
        if (r < 2) {
            // "p", "P", down (80 is "P") or alt+F9 (112 is "p").
            const std::string openers[] = {"p", "P", two(80), two(112)};
            keys += openers[below(4)];
            visit(keys);
        } else if (r < 7) {
            keys += '\0';
            keys += other_than("\033Pp");  // any scan code but the ones that open or end
        } else if (r < 17) {
            keys += other_than(letters + "pP\033");
        } else {
            keys += pick(letters);
        }
    }

    // The help screen: a few edits with keys that do nothing between them, then Enter.
    void visit(std::string& keys) {
        for (int e = below(4); e > 0; --e) {
            if (chance(30)) keys += other_than("\r\033iIoO");
            if (chance(50)) {
                const std::string openers[] = {"i", "I", two(73), two(105)};  // page up, alt+F2
                keys += openers[below(4)];
                edit(keys, 'd', 3, 2);
            } else {
                const std::string openers[] = {"o", "O", two(79), two(111)};  // end, alt+F8
                keys += openers[below(4)];
                edit(keys, 'f', 5, 3);
            }
        }
        keys += '\r';
    }

    // The editor's fields, then the key it waits for (a pending character serves as that key).
    void edit(std::string& keys, char conv, int width, int fields) {
        Pending pending = Pending::none;
        for (int f = 0; f < fields; ++f) field(keys, conv, width, pending);
        if (pending == Pending::none) keys += static_cast<char>(below(256));
    }

    void field(std::string& keys, char conv, int width, Pending& pending) {
        if (pending == Pending::junk) return;
        for (int b = below(3); b > 0; --b) keys += pick(" \r\n\t");  // skipped, Enter included
        if (chance(10)) {
            keys += junk();
            pending = Pending::junk;
            return;
        }
        std::string token;
        while (token.empty()) token = number(conv);
        if (static_cast<int>(token.size()) >= width) {
            keys += token.substr(0, static_cast<size_t>(width));
            pending = Pending::none;
            return;
        }
        keys += token;
        if (chance(70)) {
            keys += pick(" \r");
            pending = Pending::blank;
        } else {
            keys += junk();
            pending = Pending::junk;
        }
    }

    // A character that neither extends a number nor is skipped before one.
    char junk() {
        while (true) {
            const char c = static_cast<char>(below(256));
            const bool number = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
            const bool blank = c == ' ' || (c >= '\t' && c <= '\r');
            if (!number && !blank) return c;
        }
    }

    // A number or a prefix of one as typed: sign, digits, point, exponent ("9e99" included).
    std::string number(char conv) {
        std::string s;
        if (chance(30)) s += pick("+-");
        const int whole = below(4);
        for (int i = 0; i < whole; ++i) s += static_cast<char>('0' + below(10));
        if (conv == 'd') return s.empty() || s == "+" || s == "-" ? s + static_cast<char>('0' + below(10)) : s;
        int fraction = 0;
        if (chance(40)) {
            s += '.';
            fraction = below(3);
            for (int i = 0; i < fraction; ++i) s += static_cast<char>('0' + below(10));
        }
        if (whole + fraction > 0 && chance(30)) {  // an exponent needs a digit before it
            s += pick("eE");
            if (chance(30)) s += pick("+-");
            for (int i = 1 + below(2); i > 0; --i) s += chance(30) ? '9' : static_cast<char>('0' + below(10));
        }
        return s;
    }
};

struct Run {
    int status = -1;
    double seconds = 0;
    long peak_kb = 0;
};

// The built program on a session of `count` commands ending in Esc. The keys go through a file
// and are out of this process's memory before the program starts: a child's peak memory counts
// the pages its parent held when it forked.
Run run_program_binary(long count) {
    char path[] = "/tmp/dravenok-soak-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("mkstemp");
        std::exit(1);
    }
    unlink(path);
    {
        const std::string keys = Session(1).commands(count) + "\033";
        for (size_t done = 0; done < keys.size();) {
            const ssize_t n = write(fd, keys.data() + done, keys.size() - done);
            if (n <= 0) {
                std::perror("write");
                std::exit(1);
            }
            done += static_cast<size_t>(n);
        }
    }
    lseek(fd, 0, SEEK_SET);
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, STDIN_FILENO);
        close(fd);
        setenv("DRAVENOK_HOST", "headless", 1);
        for (const char* v : {"DRAVENOK_SNAPSHOTS", "DRAVENOK_TRACE", "DRAVENOK_ADAPTER"}) unsetenv(v);
        execl(DRAVENOK_BINARY, DRAVENOK_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fd);
    int wstatus = 0;
    rusage usage{};
    wait4(pid, &wstatus, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.peak_kb = usage.ru_maxrss;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const long long_session = argc > 1 ? std::atol(argv[1]) : 1000000;
    bool ok = true;
    Run runs[2];
    const long counts[2] = {10000, long_session};
    for (int i = 0; i < 2; ++i) {
        runs[i] = run_program_binary(counts[i]);
        std::printf("%8ld commands: %.3f s, %.0f commands/s, peak memory %ld KB, status %d\n", counts[i],
                    runs[i].seconds, static_cast<double>(counts[i]) / runs[i].seconds, runs[i].peak_kb, runs[i].status);
        if (runs[i].status != 0) {
            std::printf("  the session should end with Esc over the picture: status 0\n");
            ok = false;
        }
    }
    // The kernel's count varies by a few hundred KB from run to run; a leak of one byte per
    // command would add about 1 MB.
    const long growth = runs[1].peak_kb - runs[0].peak_kb;
    std::printf("peak memory from %ld to %ld commands: %+ld KB\n", counts[0], counts[1], growth);
    if (growth > 512) {
        std::printf("  the peak grows with the number of commands\n");
        ok = false;
    }

    std::fflush(stdout);
    const Clock::time_point start = Clock::now();
    const int status = dravenok::test::run_keys(Session(1).commands(long_session));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The keys run out over the picture, so the invariants include the picture's.
    std::string broken = status == 3 && dravenok::screen.mode == dravenok::Mode::graphics
                             ? dravenok::fuzz::broken_invariant(status, dravenok::Adapter::vga)
                             : "ended with status " + std::to_string(status) + " off the picture";
    std::printf("in-process replay: %.3f s, %.0f commands/s, %s\n", seconds,
                static_cast<double>(long_session) / seconds, broken.empty() ? "invariants hold" : broken.c_str());
    if (!broken.empty()) ok = false;
    return ok ? 0 : 1;
}
