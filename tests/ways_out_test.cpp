// The ways the built program ends when something outside it fails, run as a child process on
// the headless host: Esc on the help screen and over the picture, no graphics adapter, keys
// that run out, usage errors, fatal signals while it waits for a key or runs (or for a trace
// reader who reads no more), a stack overflow, signals ignored at the start, standard input
// that cannot be read or does not block. (The trace's outputs: trace_test.cpp; the snapshot
// folder: snapshot_folder_test.cpp; where the font is found: font_place_test.cpp.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/run.h"
#include "child.h"
#include "program/program.h"
#include "support.h"

namespace dravenok {
namespace {

using test::Child;
using test::eventually;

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
        {{headless, "DRAVENOK_ADAPTER=none"},
         "\r",
         255,
         "\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n",
         ""},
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
        {"DRAVENOK_HOST=", {"DRAVENOK_HOST", "window", "terminal", "headless"}},          // set but empty
        {"DRAVENOK_HOST=Headless", {"DRAVENOK_HOST", "window", "terminal", "headless"}},  // case counts
        {"DRAVENOK_ADAPTER=VGA", {"DRAVENOK_ADAPTER", "vga", "ega", "none"}},
        {"DRAVENOK_ADAPTER=vga ", {"DRAVENOK_ADAPTER", "vga", "ega", "none"}},
        {"DRAVENOK_SNAPSHOTS=", {"DRAVENOK_SNAPSHOTS", "directory"}},
        {"DRAVENOK_TRACE=", {"DRAVENOK_TRACE", "file"}},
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

// The trace of a run on these keys up to the key read at which they run out (the line of
// that read and the exit after it left out).
std::string trace_until_keys_run_out(const std::string& keys) {
    const std::string trace = test::temp_dir() + "/trace";
    const test::Process p = test::run_binary({headless, "DRAVENOK_TRACE=" + trace}, keys);
    EXPECT_EQ(p.status, 3);
    std::string t = test::read_file(trace);
    EXPECT_TRUE(t.ends_with("exit 3\n")) << t.substr(t.size() > 200 ? t.size() - 200 : 0);
    return t.substr(0, t.size() - std::strlen("exit 3\n"));
}

TEST(WaysOut, FatalSignalsWhileWaitingForAKey) {
    // Every line up to the key wait is in the trace while the program waits, and the signal
    // ends the program with 128+N.
    struct Wait {
        const char* where;
        std::string keys;
        int sig;
    } waits[] = {
        {"on the help screen", "", SIGHUP},      {"over the picture", "\rz", SIGTERM},
        {"in an editor field", "\rpo1", SIGINT}, {"over the picture", "\r", SIGQUIT},
        {"over the picture", "\r", SIGUSR1},     {"over the picture", "\r", SIGPIPE},
        {"over the picture", "\r", SIGALRM},     {"over the picture", "\r", SIGXCPU},
        {"over the picture", "\r", SIGRTMIN},    {"over the picture", "\r", SIGRTMAX},
    };
    for (const Wait& w : waits) {
        const std::string expected = trace_until_keys_run_out(w.keys);
        const std::string trace = test::temp_dir() + "/trace";
        Child child({"DRAVENOK_TRACE=" + trace});
        child.type(w.keys);
        EXPECT_TRUE(eventually([&] { return test::read_file(trace) == expected; })) << w.where << ", " << w.sig;
        child.send(w.sig);
        EXPECT_EQ(child.finish(), 128 + w.sig) << w.where << ", " << w.sig;
        EXPECT_EQ(test::read_file(trace), expected) << w.sig;
    }
}

TEST(WaysOut, ASignalWhileTheProgramRunsLeavesEveryLineBeforeItInTheTrace) {
    // The first snapshot is larger than the files may be: SIGXFSZ ends the program at its
    // first key wait, before anything has flushed the trace, which is smaller.
    const std::string expected = trace_until_keys_run_out("");
    ASSERT_LT(expected.size(), 2048u);
    const std::string trace = test::temp_dir() + "/trace";
    Child child({"DRAVENOK_TRACE=" + trace, "DRAVENOK_SNAPSHOTS=" + test::temp_dir()}, {}, 2048);
    child.type("\r\033");
    EXPECT_EQ(child.finish(), 128 + SIGXFSZ);
    EXPECT_EQ(test::read_file(trace), expected);
}

TEST(WaysOut, ASignalEndsTheProgramWhileTheTracesReaderReadsNoMore) {
    // The reader is there but never reads: the pipe fills and the program waits for room in it.
    // The signal still ends it, soon, and says that the trace's last lines are lost.
    for (int sig : {SIGTERM, SIGHUP}) {
        const std::string pipe = test::temp_dir() + "/pipe";
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int capacity = fcntl(reader, F_GETPIPE_SZ);
        Child child({"DRAVENOK_TRACE=" + pipe});
        child.type("\r" + std::string(400, 'z'));
        EXPECT_TRUE(eventually([&] {
            int held = 0;
            return ioctl(reader, FIONREAD, &held) == 0 && capacity - held < PIPE_BUF;  // less than a page free
        }));
        child.send(sig);
        EXPECT_EQ(child.finish_within(std::chrono::milliseconds(1500)), 128 + sig) << sig;
        EXPECT_EQ(child.err(), "dravenok: cannot write the trace to " + pipe + ": its reader takes no more\n");
        close(reader);
    }
}

// A host whose key wait overflows the stack, and whose output is "given back" by saying so.
volatile bool deeper_still = true;
int overflow(int depth) {
    volatile char frame[4096];
    frame[depth % sizeof frame] = static_cast<char>(depth);
    return deeper_still ? overflow(depth + 1) + frame[0] : 0;
}
const Host overflowing_host = {
    [] { return true; },
    [](const HostOptions&) { return true; },
    [] {},
    [] { return false; },
    [](const Screen&, Rect) {},
    [] { return overflow(0); },
    [] {
        const char said[] = "given back\n";
        if (write(STDERR_FILENO, said, sizeof said - 1) < 0) _exit(1);
    },
};

TEST(WaysOut, AStackOverflowStillGivesTheTerminalBack) {
    // The handler runs on a stack of its own: the program's is used up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_program(Settings{}, overflowing_host, dravenok::main), testing::ExitedWithCode(128 + SIGSEGV),
                "given back");
}

TEST(WaysOut, SignalsIgnoredAtTheStartStayIgnored) {
    const std::vector<int> ignored = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
    const std::string shots = test::temp_dir();
    Child child({"DRAVENOK_SNAPSHOTS=" + shots}, ignored);
    child.type("\r");
    EXPECT_TRUE(eventually([&] { return access((shots + "/0002.png").c_str(), F_OK) == 0; }));
    for (int sig : ignored) child.send(sig);
    child.type("z\033");
    EXPECT_EQ(child.finish(), 0);
    EXPECT_EQ(child.err(), "");
}

TEST(WaysOut, StandardInputThatCannotBeReadIsSaidAndEndsWith4) {
    const int directory = open("/", O_RDONLY | O_DIRECTORY);
    struct Input {
        const char* what;
        int fd;  // standard input; -1: closed
        std::string reason;
    } inputs[] = {{"closed", -1, strerror(EBADF)}, {"a directory", directory, strerror(EISDIR)}};
    for (const Input& in : inputs) {
        const std::string err = test::temp_dir() + "/err";
        const pid_t pid = fork();
        if (pid == 0) {
            if (in.fd < 0)
                close(STDIN_FILENO);
            else
                dup2(in.fd, STDIN_FILENO);
            const int e = creat(err.c_str(), 0600);
            dup2(e, STDERR_FILENO);
            setenv("DRAVENOK_HOST", "headless", 1);
            execl(DRAVENOK_BINARY, DRAVENOK_BINARY, static_cast<char*>(nullptr));
            _exit(121);
        }
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        EXPECT_EQ(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, 4) << in.what;
        EXPECT_EQ(test::read_file(err), "dravenok: standard input cannot be read: " + in.reason + "\n") << in.what;
    }
    close(directory);
}

TEST(WaysOut, ANonBlockingInputIsWaitedFor) {
    Child child({}, {}, RLIM_INFINITY, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // reads meanwhile find nothing (EAGAIN)
    child.type("\rz\033");
    EXPECT_EQ(child.finish(), 0);
    EXPECT_EQ(child.err(), "");
}

}  // namespace
}  // namespace dravenok
