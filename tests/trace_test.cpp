// The trace's outputs, the built program run on the headless host: a trace that cannot be
// written (a full device, a file limit, a long path, a full disk) is said once and the run goes
// on; standard output, pipes and devices, also through the links that name them, get every
// line; the trace may go into the snapshots' directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "child.h"
#include "support.h"

namespace dravenok {
namespace {

using test::Child;
using test::TinyDisk;

const std::string headless = "DRAVENOK_HOST=headless";

// Keys that make a trace of some 170 KB: Enter and 200 turns, then Esc.
const std::string long_run = "\r" + std::string(200, 'z') + "\033";

// The program on `long_run` with a trace that cannot be written: one line on standard error
// naming the file and the reason, and the run goes on to its end, where Esc gives the status
// of a failed output.
void expect_one_trace_failure(Child& child, const std::string& trace, const std::string& reason) {
    child.type(long_run);
    EXPECT_EQ(child.finish(), 5) << trace;
    EXPECT_EQ(child.err(), "dravenok: cannot write the trace to " + trace + ": " + reason + "\n");
}

// Opened, and failing at a write (an opening that fails ends the run before it starts:
// outputs_test.cpp).
TEST(Trace, ATraceThatCannotBeWrittenIsSaidOnceAndTheProgramGoesOn) {
    const std::string dir = test::temp_dir();
    struct Failure {
        std::string trace;
        std::string reason;
        rlim_t file_limit = RLIM_INFINITY;
    } failures[] = {
        {"/dev/full", strerror(ENOSPC)},            // a device is taken, and every write into it fails
        {dir + "/limited", strerror(EFBIG), 4096},  // a write fails halfway (SIGXFSZ ignored)
    };
    for (const Failure& f : failures) {
        Child child({"DRAVENOK_TRACE=" + f.trace}, {SIGXFSZ}, f.file_limit);
        expect_one_trace_failure(child, f.trace, f.reason);
    }
    // Cut back to its last whole line.
    const std::string limited = test::read_file(dir + "/limited");
    EXPECT_GT(limited.size(), 4000u);
    EXPECT_LE(limited.size(), 4096u);
    EXPECT_EQ(limited.back(), '\n');
}

// A path of some 1,500 characters: the reason still ends the message.
TEST(Trace, AFailureOnALongPathIsSaidWhole) {
    const std::string dir = test::temp_dir();
    const std::string deep = dir + "/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" +
                             std::string(250, 'f') + "/" + std::string(250, 'g') + "/" + std::string(250, 'h') + "/" +
                             std::string(250, 'i');
    const test::Process p = test::run_binary({headless, "DRAVENOK_TRACE=" + deep + "/trace"}, "\033");
    EXPECT_EQ(p.status, 5);
    EXPECT_EQ(p.err, "dravenok: cannot write the trace to " + deep + "/trace: " + strerror(ENOENT) + "\n");
}

// Standard output, and a pipe or a device already there, also through the links that name
// them (/dev/stdout, /proc/self/fd/N, what a shell's process substitution passes).
TEST(Trace, TheTraceMayBeStandardOutputOrAPipeOrADeviceThroughALink) {
    const std::string file = test::temp_dir() + "/trace";
    ASSERT_EQ(test::run_binary({headless, "DRAVENOK_TRACE=" + file}, "\rz\033").status, 0);
    const std::string expected = test::read_file(file);
    for (const char* trace : {"-", "/dev/stdout", "/proc/self/fd/1"}) {
        const test::Process p = test::run_binary({headless, std::string("DRAVENOK_TRACE=") + trace}, "\rz\033");
        EXPECT_EQ(p.status, 0) << trace;
        EXPECT_EQ(p.err, "") << trace;
        EXPECT_EQ(p.out, expected) << trace;
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string through;
    std::thread reader([&] {
        char chunk[4096];
        for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) through.append(chunk, static_cast<size_t>(n));
    });
    Child child({"DRAVENOK_TRACE=/proc/self/fd/" + std::to_string(fds[1])});
    close(fds[1]);
    child.type("\rz\033");
    EXPECT_EQ(child.finish(), 0);
    reader.join();
    close(fds[0]);
    EXPECT_EQ(child.err(), "");
    EXPECT_EQ(through, expected);
    const test::Process null = test::run_binary({headless, "DRAVENOK_TRACE=/dev/null"}, "\rz\033");
    EXPECT_EQ(null.status, 0);
    EXPECT_EQ(null.err, "");
}

TEST(Trace, ATraceOnAFullDiskIsSaidOnceAndTheProgramGoesOn) {
    TinyDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here: " << disk.why();
    const std::string trace = disk.dir() + "/trace";
    Child child({"DRAVENOK_TRACE=" + trace});
    expect_one_trace_failure(child, trace, strerror(ENOSPC));
}

TEST(Trace, TheTraceThroughAPipeHasEveryLine) {
    const std::string dir = test::temp_dir(), pipe = dir + "/pipe", file = dir + "/file";
    {
        Child child({"DRAVENOK_TRACE=" + file});
        child.type(long_run);
        ASSERT_EQ(child.finish(), 0);
    }
    mkfifo(pipe.c_str(), 0600);
    std::string through;
    std::thread reader([&] { through = test::read_file(pipe); });
    const int writer = open(pipe.c_str(), O_WRONLY);  // once the reader is there
    Child child({"DRAVENOK_TRACE=" + pipe});
    close(writer);
    child.type(long_run);
    EXPECT_EQ(child.finish(), 0);
    reader.join();
    EXPECT_EQ(child.err(), "");
    EXPECT_EQ(through, test::read_file(file));
}

TEST(Trace, TheTraceMayGoIntoTheSnapshotsDirectory) {
    const std::string dir = test::temp_dir() + "/new";
    const test::Process p =
        test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + dir, "DRAVENOK_TRACE=" + dir + "/trace"}, "\r\033");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(test::lines_starting(test::read_file(dir + "/trace"), "getch").size(), 2u);
    EXPECT_EQ(access((dir + "/0002.png").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace dravenok
