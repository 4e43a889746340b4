// The ways the built program ends or carries on when something outside it fails, run as a
// child process on the headless host: Esc on the help screen and over the picture, no graphics
// adapter, keys that run out, usage errors, fatal signals while it waits for a key, snapshots
// that cannot be written or that an earlier run left, and where the small font is found. (A
// damaged small font: the graphics tests and the golden pictures.)
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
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

// The colours of a snapshot, one byte each, row by row; empty when it cannot be read.
std::vector<uint8_t> read_png(const std::string& path, unsigned& width) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = image.width;
    return pixels;
}

// The picture as `program` draws it when started in `dir`, with whatever small.fnt it finds.
std::vector<uint8_t> picture_of(const std::string& program, const std::string& dir) {
    const std::string shots = test::temp_dir();
    const test::Process p = test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + shots}, "\r\033", dir, {}, program);
    EXPECT_EQ(p.status, 0) << program << " in " << dir;
    EXPECT_EQ(p.err, "") << program << " in " << dir;
    unsigned width = 0;
    const std::vector<uint8_t> picture = read_png(shots + "/0002.png", width);
    EXPECT_EQ(width, 640u) << program << " in " << dir;
    return picture;
}

// A copy of the program at `path`, its directories made.
std::string copy_program(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(DRAVENOK_BINARY, path);
    return path;
}

void put_font(const std::string& dir, const std::string& content) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/small.fnt", std::ios::binary) << content;
}

std::vector<uint8_t> rows(const std::vector<uint8_t>& picture, int first, int last) {
    if (picture.size() < static_cast<size_t>(last + 1) * 640) return {};
    return std::vector<uint8_t>(picture.begin() + first * 640, picture.begin() + (last + 1) * 640);
}

TEST(WaysOut, TheFontIsFoundFromTheProgramsOwnPlaceThenTheCurrentDirectory) {
    const std::string font = test::read_file(DRAVENOK_BUILD_DIR "/small.fnt");
    ASSERT_GT(font.size(), 100u);
    const std::vector<uint8_t> stroked = picture_of(DRAVENOK_BINARY, DRAVENOK_BUILD_DIR);
    // Where the README's example runs it: the repository's root, which has no font file.
    EXPECT_EQ(picture_of(DRAVENOK_BINARY, DRAVENOK_SOURCE_DIR), stroked);
    EXPECT_EQ(picture_of(DRAVENOK_BINARY, "/"), stroked);

    struct Place {
        const char* what;
        const char* program;       // below a fresh directory
        const char* font_dir;      // below it, or null for none
        bool font_in_current;      // the current directory has one too (else it is empty)
        bool damaged_beside;       // a damaged font file beside the program
        bool found;
    } places[] = {
        {"beside the program", "dravenok", ".", false, false, true},
        {"in its installed place", "bin/dravenok", "share/dravenok", false, false, true},
        {"in the current directory, the last resort", "bin/dravenok", nullptr, true, false, true},
        {"nowhere", "bin/dravenok", nullptr, false, false, false},
        {"damaged beside, whole further on", "bin/dravenok", "share/dravenok", false, true, true},
    };
    std::vector<uint8_t> missing;
    for (const Place& p : places) {
        const std::string base = test::temp_dir(), current = test::temp_dir();
        const std::string program = copy_program(base + "/" + p.program);
        if (p.font_dir) put_font(base + "/" + p.font_dir, font);
        if (p.font_in_current) put_font(current, font);
        if (p.damaged_beside) put_font(std::filesystem::path(program).parent_path(), font.substr(0, 20));
        const std::vector<uint8_t> picture = picture_of(program, current);
        if (p.found) {
            EXPECT_EQ(picture, stroked) << p.what;
        } else {
            missing = picture;
        }
    }
    // The hint and the axis labels sit in the top and bottom rows; everything between is lines.
    ASSERT_FALSE(missing.empty());
    EXPECT_NE(rows(missing, 455, 479), rows(stroked, 455, 479));
    EXPECT_EQ(rows(missing, 20, 440), rows(stroked, 20, 440));
}

TEST(WaysOut, ASecondRunIntoTheSameSnapshotsLeavesOnlyItsOwn) {
    const std::string dir = test::temp_dir() + "/shots", outside = test::temp_dir() + "/outside.png";
    ASSERT_EQ(test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + dir}, "\rzwp\033").status, 0);
    std::ofstream(outside) << "not a snapshot";
    ASSERT_EQ(symlink(outside.c_str(), (dir + "/0006.png").c_str()), 0);
    const std::vector<std::string> others = {"notes.txt", "0001.png.orig", "12.png", "00001.png", "0000.png", "0001.jpg",
                                             "a0002.png"};
    for (const std::string& name : others) std::ofstream(dir + "/" + name) << "the user's";
    mkdir((dir + "/0007.png").c_str(), 0700);  // not a file: left alone

    ASSERT_EQ(test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + dir}, "\033").status, 0);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = others;
    for (const char* name : {"0001.png", "0001.txt", "0007.png"}) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(test::read_file(outside), "not a snapshot");  // the link went, not what it points at
}

}  // namespace
}  // namespace dravenok
