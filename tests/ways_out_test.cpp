// The ways the built program ends or carries on when something outside it fails, run as a
// child process on the headless host: Esc on the help screen and over the picture, no graphics
// adapter, keys that run out, usage errors, fatal signals while it waits for a key, and
// snapshots that cannot be written. (A missing or damaged small font: the graphics tests and
// the golden pictures.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace dravenok {
namespace {

const std::string headless = "DRAVENOK_HOST=headless";
const std::string keys_ran_out = "dravenok: the keys on standard input ran out\n";

TEST(WaysOut, StatusAndStreamsOfEachEnd) {
    struct End {
        std::vector<std::string> env;
        std::string keys;
        int status;
        std::string out, err;
    } ends[] = {
        {{headless}, "\033", 0, "", ""},
        {{headless}, "\rzzz\033", 0, "", ""},
        {{headless}, "\rz", 3, "", keys_ran_out},
        {{headless}, "i4\033", 3, "", keys_ran_out},  // Esc is only a character inside a field
        {{headless}, "o1\r2", 3, "", keys_ran_out},
        {{headless, "DRAVENOK_ADAPTER=none"}, "\r", 255,
         "\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n", ""},
        {{headless, "DRAVENOK_ADAPTER=none"}, "\033", 0, "", ""},  // graphics never tried
    };
    for (const End& e : ends) {
        const test::Process p = test::run_binary(e.env, e.keys);
        EXPECT_EQ(p.status, e.status) << e.keys;
        EXPECT_EQ(p.out, e.out) << e.keys;
        EXPECT_EQ(p.err, e.err) << e.keys;
    }
}

TEST(WaysOut, UsageErrorsNameTheVariableAndItsValues) {
    struct Usage {
        std::string setting;
        std::vector<std::string> names;  // the variable, then its values
    } usages[] = {
        {"DRAVENOK_HOST=", {"DRAVENOK_HOST", "window", "terminal", "headless"}},  // set but empty
        {"DRAVENOK_HOST=Headless", {"DRAVENOK_HOST", "window", "terminal", "headless"}},  // case counts
        {"DRAVENOK_ADAPTER=VGA", {"DRAVENOK_ADAPTER", "vga", "ega", "none"}},
        {"DRAVENOK_ADAPTER=vga ", {"DRAVENOK_ADAPTER", "vga", "ega", "none"}},
    };
    for (const Usage& u : usages) {
        const test::Process p = test::run_binary({u.setting}, "\r\033");
        EXPECT_EQ(p.status, 2) << u.setting;
        EXPECT_EQ(p.out, "") << u.setting;
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
        EXPECT_TRUE(p.err.ends_with('\n')) << p.err;
        for (const std::string& n : u.names) EXPECT_NE(p.err.find(n), std::string::npos) << p.err << " lacks " << n;
    }
}

// Starts the program on keys that never end, waits until it has taken `waits` snapshots (the
// last one just before it blocks for a key), sends `sig` and returns the status the shell sees.
int status_after_signal(const std::string& keys, int waits, int sig) {
    const test::TempDir shots;
    const std::string& dir = shots.path();
    int in[2];
    if (pipe(in) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        close(in[1]);
        if (chdir(DRAVENOK_BUILD_DIR) != 0) _exit(120);
        setenv("DRAVENOK_HOST", "headless", 1);
        setenv("DRAVENOK_SNAPSHOTS", dir.c_str(), 1);
        execl(DRAVENOK_BINARY, DRAVENOK_BINARY, static_cast<char*>(nullptr));
        _exit(121);
    }
    close(in[0]);
    const bool written = write(in[1], keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    char last[32];
    std::snprintf(last, sizeof last, "/%04d.png", waits);
    struct stat st;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stat((dir + last).c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, sig);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(in[1]);
    if (!written) return -1;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

TEST(WaysOut, FatalSignalsWhileWaitingForAKey) {
    struct Wait {
        const char* where;
        std::string keys;
        int waits;
        int sig;
    } waits[] = {
        {"on the help screen", "", 1, SIGHUP},
        {"over the picture", "\rz", 3, SIGTERM},
        {"in an editor field", "\rpo1", 4, SIGINT},
    };
    for (const Wait& w : waits) EXPECT_EQ(status_after_signal(w.keys, w.waits, w.sig), 128 + w.sig) << w.where;
}

TEST(WaysOut, UnwritableSnapshotsAreReportedOnceAndTheProgramGoesOn) {
    const test::TempDir dir;
    const std::string file = dir / "plain";
    std::ofstream(file) << "not a directory";
    for (const std::string& shots : {file + "/snapshots", file}) {
        const test::Process p = test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + shots}, "\rzp\r\033");
        EXPECT_EQ(p.status, 0) << shots;
        EXPECT_EQ(p.out, "") << shots;
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
        EXPECT_NE(p.err.find(shots), std::string::npos) << p.err;
    }
}

}  // namespace
}  // namespace dravenok
