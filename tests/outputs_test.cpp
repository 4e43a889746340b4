// The run's outputs whole or not at all: each one a setting names is opened before the program
// starts, a run that cannot have it ends at once; a file another run writes is left alone; on a
// full disk the line files end in a whole line and a recording without a frame is removed;
// nothing goes into the terminal host's screen; the snapshot folder's list is read within a
// bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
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

#include "child.h"
#include "gif_movie.h"
#include "pc/console.h"
#include "pictures/record.h"
#include "support.h"
#include "system/report.h"

namespace dravenok {
namespace {

using test::Child;
using test::eventually;
using test::names_in;
using test::TinyDisk;

const std::string headless = "DRAVENOK_HOST=headless";

constexpr auto soon = std::chrono::seconds(5);

TEST(Outputs, OneThatCannotBeOpenedEndsTheRunBeforeAKeyIsRead) {
    const std::string dir = test::temp_dir(), plain = dir + "/plain", gone = dir + "/no/such/dir";
    std::ofstream(plain) << "not a directory";
    mkfifo((dir + "/pipe").c_str(), 0600);
    symlink((dir + "/target").c_str(), (dir + "/link").c_str());
    const std::string enoent = strerror(ENOENT);
    struct Case {
        std::string setting, message;
    } cases[] = {
        {"DRAVENOK_TRACE=" + dir, "cannot write the trace to " + dir + ": " + strerror(EISDIR)},
        {"DRAVENOK_TRACE=" + dir + "/pipe", "cannot write the trace to " + dir + "/pipe: a pipe that nobody reads"},
        {"DRAVENOK_TRACE=" + dir + "/link",
         "cannot write the trace to " + dir + "/link: a symbolic link, which is not followed"},
        {"DRAVENOK_NUMBERS=" + gone + "/n", "cannot write the numbers to " + gone + "/n: " + enoent},
        {"DRAVENOK_RECORD=" + gone + "/a.gif", "cannot record to " + gone + "/a.gif: " + enoent},
        {"DRAVENOK_SNAPSHOTS=" + plain, "cannot write snapshots to " + plain + ": " + strerror(ENOTDIR)},
    };
    for (const Case& c : cases) {
        Child run({c.setting});
        EXPECT_EQ(run.finish_within(soon), 5) << c.setting << " waited for a key";
        EXPECT_EQ(run.err(), "dravenok: " + c.message + "\n");
    }
    EXPECT_NE(access((dir + "/target").c_str(), F_OK), 0);
}

// A first run holds its files; a second one naming any of them ends at once and touches none.
TEST(Outputs, ASecondRunOnTheSameNumbersOrTraceIsRefused) {
    const std::string dir = test::temp_dir(), numbers = dir + "/numbers", trace = dir + "/trace";
    Child first({"DRAVENOK_NUMBERS=" + numbers, "DRAVENOK_TRACE=" + trace});
    first.type("\r");
    for (int i = 0; i < 400 && test::read_file(numbers).find("\"screen\":\"picture\"") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const struct {
        std::string setting, message;
    } seconds[] = {
        {"DRAVENOK_NUMBERS=" + numbers, "the numbers file " + numbers + " is in use by another run"},
        {"DRAVENOK_TRACE=" + trace, "the trace " + trace + " is in use by another run"},
    };
    for (const auto& s : seconds) {
        Child second({s.setting});
        EXPECT_EQ(second.finish_within(soon), 5) << s.setting;
        EXPECT_EQ(second.err(), "dravenok: " + s.message + "\n");
    }
    first.type("z\033");
    EXPECT_EQ(first.finish(), 0) << first.err();
    const std::string lines = test::read_file(numbers);
    EXPECT_EQ(test::lines_starting(lines, "{\"wait\":").size(), 3u) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
    // Devices are shared: two runs may both trace into /dev/null.
    Child one({"DRAVENOK_TRACE=/dev/null", "DRAVENOK_NUMBERS=/dev/null"});
    Child two({"DRAVENOK_TRACE=/dev/null", "DRAVENOK_NUMBERS=/dev/null"});
    one.type("\033");
    two.type("\033");
    EXPECT_EQ(one.finish(), 0) << one.err();
    EXPECT_EQ(two.finish(), 0) << two.err();
}

TEST(Outputs, NumbersAndTraceOnAFullDiskEndInAWholeLine) {
    TinyDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here: " << disk.why();
    const std::string keys = "\r" + std::string(200, 'z') + "\033";  // far more than 64 KB of either
    for (const char* name : {"numbers", "trace"}) {
        const std::string file = disk.dir() + "/" + name;
        Child run({std::string(name == std::string("trace") ? "DRAVENOK_TRACE=" : "DRAVENOK_NUMBERS=") + file});
        run.type(keys);
        EXPECT_EQ(run.finish(), 5) << name;
        const std::string what = name == std::string("trace") ? "the trace" : "the numbers";
        EXPECT_EQ(run.err(), "dravenok: cannot write " + what + " to " + file + ": " + strerror(ENOSPC) + "\n");
        const std::string text = test::read_file(file);
        ASSERT_GT(text.size(), 1000u) << name << ": what fitted is kept";
        EXPECT_EQ(text.back(), '\n') << name << " ends in a cut line";
        if (name == std::string("numbers")) {
            EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1, 8), "{\"wait\":");
        }
        unlink(file.c_str());
    }
}

TEST(Outputs, ARecordingWithoutAFrameOnAFullDiskLeavesNoFile) {
    TinyDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here: " << disk.why();
    disk.fill(4096);  // the header fits, the first frame (8 KB) does not
    const std::string gif = disk.dir() + "/run.gif";
    Child run({"DRAVENOK_RECORD=" + gif});
    run.type("\r\033");
    EXPECT_EQ(run.finish(), 5);
    EXPECT_EQ(run.err(), "dravenok: cannot record to " + gif + ": " + strerror(ENOSPC) + "\n");
    EXPECT_NE(access(gif.c_str(), F_OK), 0) << "a GIF without a frame is left";

    // The window's F11 takes the same recorder: its numbered file goes too.
    test::use_machine();
    reset_console();
    unsigned seed = 1;
    for (auto& row : screen.cells)  // characters in every colour: no frame of a page
        for (Cell& c : row) {
            seed = seed * 1103515245 + 12345;
            c = Cell{static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 8 & 15),
                     static_cast<uint8_t>(seed >> 12 & 15)};
        }
    take_failed_output();
    const std::string numbered = start_numbered_recording(disk.dir(), 0);
    ASSERT_EQ(numbered, disk.dir() + "/dravenok-0001.gif");
    record_frame(screen);
    EXPECT_FALSE(recording());
    EXPECT_TRUE(take_failed_output());
    EXPECT_NE(access(numbered.c_str(), F_OK), 0) << "F11's GIF without a frame is left";
}

// The terminal host draws on standard output: an output there would go into its screen.
TEST(Outputs, StandardOutputUnderTheTerminalHostIsAUsageError) {
    struct stat st;
    if (stat(DRAVENOK_BUILD_DIR "/dravenok-terminal.so", &st) != 0) GTEST_SKIP() << "no terminal host in this build";
    for (const char* setting :
         {"--numbers=-", "--trace=-", "--numbers=/dev/stdout", "--trace=/dev/tty", "--numbers=/dev/fd/1"}) {
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            setenv("TERM", "xterm", 1);
            execl(DRAVENOK_BINARY, DRAVENOK_BINARY, "--host=terminal", setting, static_cast<char*>(nullptr));
            _exit(121);
        }
        // Until it ends; one that opened its screen waits for a key, and is ended after 5 s.
        std::string shown;
        char buf[4096];
        const auto deadline = std::chrono::steady_clock::now() + soon;
        for (pollfd out{master, POLLIN, 0}; std::chrono::steady_clock::now() < deadline;) {
            if (poll(&out, 1, 100) <= 0) continue;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            shown.append(buf, static_cast<size_t>(n));
        }
        kill(pid, SIGKILL);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        close(master);
        EXPECT_EQ(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, 2) << setting << ": " << shown;
        const std::string what = std::string(setting).starts_with("--trace") ? "trace" : "numbers";
        const std::string path = std::string(setting).substr(std::string(setting).find('=') + 1);
        EXPECT_EQ(shown, "dravenok: the " + what + " (" + path +
                             ") would go into the screen that the terminal host "
                             "draws on standard output; send it to a file, or choose another host\r\n")
            << "the screen opened for " << setting;
    }
}

// A list of snapshots larger than any run writes is refused before it is read: a sparse
// file of 180 MB costs no more memory than a run that stops at its first key wait.
TEST(Outputs, AHugeSnapshotListIsRefusedWithinBoundedMemory) {
    const std::string shots = test::temp_dir() + "/shots", list = shots + "/.dravenok-snapshots";
    Child plain({"DRAVENOK_SNAPSHOTS=" + test::temp_dir() + "/fresh", "DRAVENOK_ADAPTER=none"});
    plain.type("\033");
    rusage normal{};
    EXPECT_EQ(plain.finish_within(soon, &normal), 0);
    mkdir(shots.c_str(), 0755);
    const int fd = creat(list.c_str(), 0600);
    ASSERT_EQ(ftruncate(fd, 180L << 20), 0);
    close(fd);
    Child huge({"DRAVENOK_SNAPSHOTS=" + shots});
    huge.type("\033");  // for a run that took the list: it ends all the same
    rusage used{};
    EXPECT_EQ(huge.finish_within(soon, &used), 2);
    EXPECT_EQ(huge.err(), "dravenok: DRAVENOK_SNAPSHOTS=" + shots + " holds " + list +
                              ", a list of snapshots longer than any this program writes; move it or choose another "
                              "directory\n");
    EXPECT_LT(used.ru_maxrss, normal.ru_maxrss + 8 * 1024) << "KB";
}

// A second run with the same recording and snapshot folder says so once each and leaves them
// to the first, which goes on writing whole files.
TEST(Outputs, ASecondRunLeavesTheFirstRunsRecordingAndSnapshotsAlone) {
    const std::string dir = test::temp_dir(), gif = dir + "/run.gif", shots = dir + "/shots";
    Child first({"DRAVENOK_RECORD=" + gif, "DRAVENOK_SNAPSHOTS=" + shots});
    first.type("\r");
    ASSERT_TRUE(eventually([&] { return test::read_gif(gif, false).frames.size() == 2; }));
    const test::Process second =
        test::run_binary({headless, "DRAVENOK_RECORD=" + gif, "DRAVENOK_SNAPSHOTS=" + shots}, "\rzzz\033");
    EXPECT_EQ(second.status, 5);
    EXPECT_EQ(second.err, "dravenok: the snapshot folder " + shots +
                              " is in use by another run\n"
                              "dravenok: the recording " +
                              gif + " is in use by another run\n");
    first.type("z\033");
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(first.err(), "");
    const std::vector<std::string> expected = {".dravenok-snapshots", "0001.png", "0001.txt", "0002.png", "0003.png"};
    EXPECT_EQ(names_in(shots), expected);
    const test::GifMovie movie = test::read_gif(gif, false);
    EXPECT_EQ(movie.error, "");
    EXPECT_EQ(movie.frames.size(), 3u);
}

}  // namespace
}  // namespace dravenok
