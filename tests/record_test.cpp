// The recording of the screen as an animated GIF, run as the built program on the headless
// host: its frames against the snapshots of the same run, its size, its delays, a file that
// stays readable when the run is killed or cannot be written at all, none left behind when a
// recording cannot start on a full disk, and none that takes a closed standard descriptor.
#include "pictures/record.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "gif_movie.h"
#include "pc/runtime.h"
#include "support.h"

namespace dravenok {
namespace {

using test::names_in;
using test::TinyDisk;

const std::string headless = "DRAVENOK_HOST=headless";

std::vector<std::string> snapshot_pngs(const std::string& dir) {
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".png") paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Enter to the picture, the steps `times` over, then Esc.
std::string picture_session(const std::string& steps, int times) {
    std::string keys = "\r";
    while (times-- > 0) keys += steps;
    keys += '\033';
    return keys;
}

uintmax_t total_size(const std::vector<std::string>& paths) {
    uintmax_t total = 0;
    for (const std::string& p : paths) total += std::filesystem::file_size(p);
    return total;
}

// Every frame shows its key wait's snapshot, stretched to 480 rows by whole rows, and holds no
// more than the rectangle around what it changed.
void expect_frames_are_snapshots(const test::GifMovie& movie, const std::vector<std::string>& shots,
                                 const std::string& what) {
    ASSERT_EQ(movie.error, "") << what;
    EXPECT_EQ(movie.width, 640) << what;
    EXPECT_EQ(movie.height, 480) << what;
    EXPECT_TRUE(movie.loops) << what;
    ASSERT_EQ(movie.frames.size(), shots.size()) << what;
    for (size_t k = 0; k < shots.size(); ++k) {
        int w = 0, h = 0;
        const std::vector<uint32_t> shot = test::read_png_rgb(shots[k], w, h);
        ASSERT_EQ(w, 640) << shots[k];
        const test::GifMovie::Frame& f = movie.frames[k];
        EXPECT_TRUE(f.rgb == test::stretch_rows(shot, w, h, 480))
            << what << ": frame " << k + 1 << " is not " << shots[k];
        EXPECT_TRUE(f.disposal == 1 || f.disposal == 3) << what << ": frame " << k + 1;
        if (k == 0) {
            EXPECT_EQ(f.width * f.height, 640 * 480) << what;
        } else if (f.changed_x0 >= f.changed_x1) {
            EXPECT_EQ(f.width * f.height, 1) << what << ": frame " << k + 1 << " changes nothing";
        } else {
            EXPECT_EQ(f.left, f.changed_x0) << what << ": frame " << k + 1;
            EXPECT_EQ(f.top, f.changed_y0) << what << ": frame " << k + 1;
            EXPECT_EQ(f.left + f.width, f.changed_x1) << what << ": frame " << k + 1;
            EXPECT_EQ(f.top + f.height, f.changed_y1) << what << ": frame " << k + 1;
        }
    }
}

TEST(Record, EveryKeyWaitIsAFrameOfWhatItsSnapshotShows) {
    struct Run {
        std::string keys, adapter;
        double share;  // of the snapshots' PNGs together that the GIF may take
    } runs[] = {
        // Four changes of mode among eleven waits: the help screen, which every change to it
        // has to hold whole, takes 8 KB as GIF (LZW stores its glyphs in twice what PNG's
        // deflate needs), more than a quarter of all eleven PNGs; the picture's steps take 300
        // bytes each, and going back to the picture from the help screen next to nothing.
        {"\rxxyzwvbp\r\033", "vga", 0.7},
        {"\rzwp\r\033", "ega", 2},  // the EGA's 350 rows; as many changes of mode as steps
        // Steps of the picture, as a lecture or a bug report has them.
        {picture_session("xyzwsvbhnqa", 9), "vga", 0.25},
    };
    for (const Run& r : runs) {
        const std::string dir = test::temp_dir(), gif = dir + "/run.gif";
        const test::Process p = test::run_binary({headless, "DRAVENOK_ADAPTER=" + r.adapter,
                                                  "DRAVENOK_SNAPSHOTS=" + dir + "/shots", "DRAVENOK_RECORD=" + gif},
                                                 r.keys);
        ASSERT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(p.err, "");
        const std::vector<std::string> shots = snapshot_pngs(dir + "/shots");
        const bool long_run = shots.size() > 20;
        const test::GifMovie movie = test::read_gif(gif, !long_run);
        if (long_run) {
            EXPECT_EQ(movie.error, "");
            EXPECT_EQ(movie.frames.size(), shots.size());
        } else {
            expect_frames_are_snapshots(movie, shots, r.keys + " on " + r.adapter);
        }
        for (const auto& f : movie.frames) EXPECT_EQ(f.delay_cs, 20);  // headless: 200 ms unless told
        const uintmax_t size = std::filesystem::file_size(gif), pngs = total_size(shots);
        EXPECT_LE(size, pngs * r.share) << r.keys << ": " << size << " bytes, the PNGs " << pngs;
        std::printf("%zu key waits: the GIF %ju bytes, the snapshots' PNGs %ju\n", shots.size(), size, pngs);
    }
}

TEST(Record, TheDelaySettingAndItsUsageErrors) {
    const std::string gif = test::temp_dir() + "/delay.gif";
    for (const auto& [ms, cs] : {std::pair{"20", 2}, {"55", 6}, {"5000", 500}}) {
        const test::Process p = test::run_binary(
            {headless, "DRAVENOK_RECORD=" + gif, std::string("DRAVENOK_RECORD_DELAY=") + ms}, "\rz\033");
        ASSERT_EQ(p.status, 0) << p.err;
        const test::GifMovie movie = test::read_gif(gif, false);
        ASSERT_EQ(movie.frames.size(), 3u) << ms;
        for (const auto& f : movie.frames) EXPECT_EQ(f.delay_cs, cs) << ms;
    }
    for (const char* wrong : {"", "19", "5001", "200ms", "+200", " 200", "2e2", "99999999999999999999"}) {
        const test::Process p = test::run_binary(
            {headless, "DRAVENOK_RECORD=" + gif, std::string("DRAVENOK_RECORD_DELAY=") + wrong}, "\033");
        EXPECT_EQ(p.status, 2) << wrong;
        EXPECT_EQ(p.err, "dravenok: DRAVENOK_RECORD_DELAY must be a whole number of milliseconds from 20 to 5000\n")
            << wrong;
    }
}

// Starts the program on keys that never end and kills it once the recording holds `frames`
// frames; returns the status the shell sees.
int killed_while_recording(const std::string& dir, const std::string& keys, size_t frames, int sig) {
    int in[2];
    if (pipe(in) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        close(in[1]);
        if (chdir(DRAVENOK_BUILD_DIR) != 0) _exit(120);
        setenv("DRAVENOK_HOST", "headless", 1);
        setenv("DRAVENOK_SNAPSHOTS", (dir + "/shots").c_str(), 1);
        setenv("DRAVENOK_RECORD", (dir + "/run.gif").c_str(), 1);
        execl(DRAVENOK_BINARY, DRAVENOK_BINARY, static_cast<char*>(nullptr));
        _exit(121);
    }
    close(in[0]);
    const bool written = write(in[1], keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    // The file is read while the program writes it: it is a complete GIF at every moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (test::read_gif(dir + "/run.gif", false).frames.size() < frames &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, sig);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(in[1]);
    if (!written) return -1;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

TEST(Record, AKilledRunLeavesACompleteGifOfWhatWasRecorded) {
    // SIGTERM reaches the run's handler; SIGKILL reaches nothing, and the file is whole anyway.
    for (const int sig : {SIGTERM, SIGKILL}) {
        const std::string dir = test::temp_dir();
        EXPECT_EQ(killed_while_recording(dir, "\rxz", 4, sig), 128 + sig);
        expect_frames_are_snapshots(test::read_gif(dir + "/run.gif"), snapshot_pngs(dir + "/shots"),
                                    "killed by " + std::to_string(sig));
    }
}

struct Limits {
    uid_t uid = static_cast<uid_t>(-1);  // the user to run as, when not -1
    rlim_t file_size = RLIM_INFINITY;    // the largest file it may write
};

// The program's exit status and standard error with these keys and limits.
std::pair<int, std::string> run_limited(const Limits& limits, const std::vector<std::string>& env,
                                        const std::string& keys) {
    const std::string dir = test::temp_dir();
    std::ofstream(dir + "/in") << keys;
    // A copy with its modules where another user reaches it, which the build may not be (a
    // clone in a directory of mode 0700).
    chmod(dir.c_str(), 0755);
    const std::string program = test::copy_program(dir + "/bin/dravenok");
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen((dir + "/in").c_str(), "r", stdin) || !freopen((dir + "/err").c_str(), "w", stderr) ||
            !freopen("/dev/null", "w", stdout) || chdir(DRAVENOK_BUILD_DIR) != 0)
            _exit(120);
        if (limits.uid != static_cast<uid_t>(-1) &&
            (setgroups(0, nullptr) != 0 || setgid(limits.uid) != 0 || setuid(limits.uid) != 0))
            _exit(122);
        // Past the limit a write fails with EFBIG, as on a full disk, instead of ending the process.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limits.file_size, limits.file_size};
        setrlimit(RLIMIT_FSIZE, &size);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        execl(program.c_str(), program.c_str(), nullptr);
        _exit(121);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, test::read_file(dir + "/err")};
}

TEST(Record, AFileThatCannotBeWrittenIsReportedOnceAndEndsTheRunWith5) {
    // A read-only directory holds for root only through another user's eyes.
    const std::string base = test::temp_dir(), readonly = base + "/readonly", plain = base + "/plain";
    chmod(base.c_str(), 0777);  // the other user could make the links' targets, were they followed
    mkdir(readonly.c_str(), 0555);
    std::ofstream(plain) << "not a directory";
    std::ofstream(base + "/kept.gif") << "the user's";
    symlink((base + "/kept.gif").c_str(), (base + "/link.gif").c_str());
    symlink((base + "/made.gif").c_str(), (base + "/dangling.gif").c_str());
    mkfifo((base + "/pipe.gif").c_str(), 0666);
    chmod((base + "/pipe.gif").c_str(), 0666);
    Limits limits;
    if (geteuid() == 0) limits.uid = 65534;
    struct Case {
        std::string record, reason;
    } cases[] = {
        {readonly + "/run.gif", "Permission denied"},
        {plain + "/run.gif", "Not a directory"},
        {base + "/link.gif", "a symbolic link, which is not followed"},
        {base + "/dangling.gif", "a symbolic link, which is not followed"},
        {base + "/pipe.gif", "a pipe that nobody reads"},  // at once: never a wait for a reader
    };
    for (const Case& c : cases) {
        const auto [status, err] = run_limited(limits, {headless, "DRAVENOK_RECORD=" + c.record}, "\rzp\r\033");
        EXPECT_EQ(status, 5) << c.record << ": " << err;
        EXPECT_EQ(err, "dravenok: cannot record to " + c.record + ": " + c.reason + "\n");
    }
    EXPECT_EQ(test::read_file(base + "/kept.gif"), "the user's");
    EXPECT_NE(access((base + "/made.gif").c_str(), F_OK), 0) << "made through the link";
}

TEST(Record, AWriteThatFailsMidwayStopsTheRecordingAtItsLastWholeFrame) {
    // Room for the header and the help screen, not for the picture after it.
    const std::string dir = test::temp_dir(), gif = dir + "/run.gif";
    Limits limits;
    limits.file_size = 10000;
    const auto [status, err] =
        run_limited(limits, {headless, "DRAVENOK_RECORD=" + gif, "DRAVENOK_SNAPSHOTS=" + dir + "/shots"}, "\rzp\r\033");
    EXPECT_EQ(status, 5) << err;
    EXPECT_EQ(err, "dravenok: recording to " + gif + " stopped: File too large\n");
    const test::GifMovie movie = test::read_gif(gif);
    ASSERT_EQ(movie.error, "");
    std::vector<std::string> shots = snapshot_pngs(dir + "/shots");
    ASSERT_EQ(shots.size(), 5u);
    shots.resize(1);
    expect_frames_are_snapshots(movie, shots, "a file of at most 10000 bytes");
    const std::string bytes = test::read_file(gif);
    EXPECT_EQ(bytes.back(), ';') << "nothing of the frame that failed stays after the trailer";
}

TEST(Record, ARecordingThatCannotStartOnAFullDiskLeavesNoFile) {
    TinyDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here: " << disk.why();
    disk.fill();
    const std::string gif = disk.dir() + "/run.gif";
    const test::Process p = test::run_binary({headless, "DRAVENOK_RECORD=" + gif}, "\rz\033");
    EXPECT_EQ(p.status, 5);
    EXPECT_EQ(p.err, "dravenok: cannot record to " + gif + ": " + strerror(ENOSPC) + "\n");
    EXPECT_NE(access(gif.c_str(), F_OK), 0) << "an empty GIF left behind";
}

// F11's numbered recordings, in-process: a full disk leaves no empty GIF behind either.
TEST(Record, ANumberedRecordingThatCannotStartOnAFullDiskLeavesNoFile) {
    TinyDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here: " << disk.why();
    disk.fill();
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(start_numbered_recording(disk.dir(), 0), "");
    EXPECT_TRUE(take_failed_output());
    EXPECT_EQ(names_in(disk.dir()), std::vector<std::string>{"filler"});
}

// A recording in memory (the web page's, which has no files) is the file a recording of the
// same frames writes, byte for byte, handed over once it has stopped and not kept; one that no
// frame reached is no GIF.
TEST(Record, InMemoryTheBytesOfTheFile) {
    const std::string gif = test::temp_dir() + "/frames.gif";
    std::vector<Screen> frames(3);
    frames[0].mark_all();
    frames[1].mode = Mode::graphics;
    frames[1].palette = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    frames[1].pixels[100 * max_width + 200] = 14;
    frames[1].mark_all();
    frames[2] = frames[1];
    frames[2].pixels[300 * max_width + 50] = 9;
    frames[2].dirty = {50, 300, 51, 301};
    for (const bool in_memory : {false, true}) {
        ASSERT_TRUE(in_memory ? start_recording_in_memory("frames.gif", 100) : start_recording(gif, 100));
        EXPECT_TRUE(take_recording_in_memory().empty()) << "taken while it records";
        for (const Screen& s : frames) record_frame(s);
        stop_recording();
    }
    const std::vector<uint8_t> memory = take_recording_in_memory();
    const std::string file = test::read_file(gif);
    EXPECT_EQ(std::string(memory.begin(), memory.end()), file);
    EXPECT_EQ(test::read_gif(gif, true).frames.size(), 3u);
    EXPECT_TRUE(take_recording_in_memory().empty()) << "kept after it was taken";
    ASSERT_TRUE(start_recording_in_memory("frames.gif", 100));
    stop_recording();
    EXPECT_TRUE(take_recording_in_memory().empty()) << "a recording without a frame";
}

// Started with standard error closed, the program's files never take its number: the message
// at the end (the keys ran out) would be written over the recording's header.
TEST(Record, ClosedStandardDescriptorsAreTakenByNoFile) {
    const std::string dir = test::temp_dir(), gif = dir + "/run.gif";
    std::ofstream(dir + "/keys") << "\rz";
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen((dir + "/keys").c_str(), "r", stdin) || !freopen("/dev/null", "w", stdout)) _exit(120);
        close(STDERR_FILENO);
        setenv("DRAVENOK_HOST", "headless", 1);
        setenv("DRAVENOK_RECORD", gif.c_str(), 1);
        execl(DRAVENOK_BINARY, DRAVENOK_BINARY, static_cast<char*>(nullptr));
        _exit(121);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_EQ(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, 3);
    const test::GifMovie movie = test::read_gif(gif, false);
    EXPECT_EQ(movie.error, "");
    EXPECT_EQ(movie.frames.size(), 3u);
}

}  // namespace
}  // namespace dravenok
