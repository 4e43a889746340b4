// The ways the built program ends or carries on when something outside it fails, run as a
// child process on the headless host: Esc on the help screen and over the picture, no graphics
// adapter, keys that run out, usage errors, fatal signals while it waits for a key or runs (or for a trace reader who reads no more),
// signals ignored at the start, standard input that cannot be read, traces and snapshots that
// cannot be written or that an earlier run left, and where the small font is found. (A
// damaged small font: the graphics tests and the golden pictures.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run.h"
#include "pictures/record.h"
#include "program/program.h"
#include "gif_movie.h"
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

// The built program as a child on the headless host, its keys through a pipe that stays open
// until finish(), so that it waits for more.
class Child {
public:
    // With these settings, these signals ignored from the start (as nohup does), files of at
    // most `file_limit` bytes, and its standard input set non-blocking where asked.
    explicit Child(const std::vector<std::string>& env, const std::vector<int>& ignored = {},
                   rlim_t file_limit = RLIM_INFINITY, bool nonblocking = false)
        : err_(test::temp_dir() + "/err") {
        int in[2];
        if (pipe(in) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            close(in[0]);
            close(in[1]);
            const int e = creat(err_.c_str(), 0600);
            dup2(e, STDERR_FILENO);
            if (nonblocking) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
            for (int sig : ignored) signal(sig, SIG_IGN);
            const rlimit limit = {file_limit, file_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
            if (chdir(DRAVENOK_BUILD_DIR) != 0) _exit(120);
            setenv("DRAVENOK_HOST", "headless", 1);
            for (const std::string& e : env) putenv(strdup(e.c_str()));
            execl(DRAVENOK_BINARY, DRAVENOK_BINARY, static_cast<char*>(nullptr));
            _exit(121);
        }
        close(in[0]);
        keys_ = in[1];
    }
    ~Child() {
        if (pid_ > 0) finish();
    }

    void type(const std::string& keys) {
        EXPECT_EQ(write(keys_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    void send(int sig) { kill(pid_, sig); }
    // The status the shell sees: the exit status, or 128+N after signal N.
    int finish() {
        close(keys_);
        int wstatus = 0;
        waitpid(pid_, &wstatus, 0);
        pid_ = -1;
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    // The same once it has ended by itself within `limit`; else it is killed and -1.
    int finish_within(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int wstatus = 0;
        while (waitpid(pid_, &wstatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                finish();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        close(keys_);
        pid_ = -1;
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    std::string err() const { return test::read_file(err_); }

private:
    pid_t pid_ = -1;
    int keys_ = -1;
    std::string err_;
};

// Waits until `condition` holds, up to 20 s.
template <class F>
bool eventually(F condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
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
        {"on the help screen", "", SIGHUP},
        {"over the picture", "\rz", SIGTERM},
        {"in an editor field", "\rpo1", SIGINT},
        {"over the picture", "\r", SIGQUIT},
        {"over the picture", "\r", SIGUSR1},
        {"over the picture", "\r", SIGPIPE},
        {"over the picture", "\r", SIGALRM},
        {"over the picture", "\r", SIGXCPU},
        {"over the picture", "\r", SIGRTMIN},
        {"over the picture", "\r", SIGRTMAX},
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
    [] { return true; }, [](const HostOptions&) { return true; }, [] {}, [] { return false; },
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
    EXPECT_EXIT(run_program(Settings{}, overflowing_host, dravenok::main), testing::ExitedWithCode(128 + SIGSEGV), "given back");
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
            if (in.fd < 0) close(STDIN_FILENO);
            else dup2(in.fd, STDIN_FILENO);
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
TEST(WaysOut, ATraceThatCannotBeWrittenIsSaidOnceAndTheProgramGoesOn) {
    const std::string dir = test::temp_dir();
    struct Failure {
        std::string trace;
        std::string reason;
        rlim_t file_limit = RLIM_INFINITY;
    } failures[] = {
        {"/dev/full", strerror(ENOSPC)},  // a device is taken, and every write into it fails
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
TEST(WaysOut, AFailureOnALongPathIsSaidWhole) {
    const std::string dir = test::temp_dir();
    const std::string deep = dir + "/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(250, 'f') +
                             "/" + std::string(250, 'g') + "/" + std::string(250, 'h') + "/" + std::string(250, 'i');
    const test::Process p = test::run_binary({headless, "DRAVENOK_TRACE=" + deep + "/trace"}, "\033");
    EXPECT_EQ(p.status, 5);
    EXPECT_EQ(p.err, "dravenok: cannot write the trace to " + deep + "/trace: " + strerror(ENOENT) + "\n");
}

// Standard output, and a pipe or a device already there, also through the links that name
// them (/dev/stdout, /proc/self/fd/N, what a shell's process substitution passes).
TEST(WaysOut, TheTraceMayBeStandardOutputOrAPipeOrADeviceThroughALink) {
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

TEST(WaysOut, ATraceOnAFullDiskIsSaidOnceAndTheProgramGoesOn) {
    const std::string disk = test::temp_dir();
    if (mount("dravenok-test", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here: " << strerror(errno);
    struct Unmount {
        const std::string& dir;
        ~Unmount() { umount(dir.c_str()); }
    } unmount{disk};
    const std::string trace = disk + "/trace";
    Child child({"DRAVENOK_TRACE=" + trace});
    expect_one_trace_failure(child, trace, strerror(ENOSPC));
}

TEST(WaysOut, TheTraceThroughAPipeHasEveryLine) {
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

TEST(WaysOut, TheTraceMayGoIntoTheSnapshotsDirectory) {
    const std::string dir = test::temp_dir() + "/new";
    const test::Process p =
        test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + dir, "DRAVENOK_TRACE=" + dir + "/trace"}, "\r\033");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(test::lines_starting(test::read_file(dir + "/trace"), "getch").size(), 2u);
    EXPECT_EQ(access((dir + "/0002.png").c_str(), F_OK), 0);
}

TEST(WaysOut, UnwritableSnapshotsAreReportedOnceAndEndTheRunWith5) {
    const std::string file = test::temp_dir() + "/plain";
    std::ofstream(file) << "not a directory";
    for (const std::string& shots : {file + "/snapshots", file}) {
        const test::Process p = test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + shots}, "\rzp\r\033");
        EXPECT_EQ(p.status, 5) << shots;
        EXPECT_EQ(p.out, "") << shots;
        EXPECT_EQ(p.err, "dravenok: cannot write snapshots to " + shots + ": " + strerror(ENOTDIR) + "\n");
    }
}

TEST(WaysOut, AMissingSnapshotFolderIsMadeWithItsParents) {
    const std::string shots = test::temp_dir() + "/a/b/c";
    const test::Process p = test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + shots}, "\r\033");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(access((shots + "/0002.png").c_str(), F_OK), 0);
}

// The picture as `program` draws it when started in `dir`, with whatever small.fnt it finds.
std::vector<uint32_t> picture_of(const std::string& program, const std::string& dir) {
    const std::string shots = test::temp_dir();
    const test::Process p = test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + shots}, "\r\033", dir, {}, program);
    EXPECT_EQ(p.status, 0) << program << " in " << dir;
    EXPECT_EQ(p.err, "") << program << " in " << dir;
    int width = 0, height = 0;
    const std::vector<uint32_t> picture = test::read_png_rgb(shots + "/0002.png", width, height);
    EXPECT_EQ(width, 640) << program << " in " << dir;
    return picture;
}

void put_font(const std::string& dir, const std::string& content) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/small.fnt", std::ios::binary) << content;
}

std::vector<uint32_t> rows(const std::vector<uint32_t>& picture, int first, int last) {
    if (picture.size() < static_cast<size_t>(last + 1) * 640) return {};
    return std::vector<uint32_t>(picture.begin() + first * 640, picture.begin() + (last + 1) * 640);
}

TEST(WaysOut, TheFontIsFoundFromTheProgramsOwnPlaceThenTheCurrentDirectory) {
    const std::string font = test::read_file(DRAVENOK_BUILD_DIR "/small.fnt");
    ASSERT_GT(font.size(), 100u);
    const std::vector<uint32_t> stroked = picture_of(DRAVENOK_BINARY, DRAVENOK_BUILD_DIR);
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
    std::vector<uint32_t> missing;
    for (const Place& p : places) {
        const std::string base = test::temp_dir(), current = test::temp_dir();
        const std::string program = test::copy_program(base + "/" + p.program);
        if (p.font_dir) put_font(base + "/" + p.font_dir, font);
        if (p.font_in_current) put_font(current, font);
        if (p.damaged_beside) put_font(std::filesystem::path(program).parent_path(), font.substr(0, 20));
        const std::vector<uint32_t> picture = picture_of(program, current);
        if (p.found) {
            EXPECT_EQ(picture, stroked) << p.what;
        } else {
            missing = picture;
        }
    }
    // A pipe where the font would be is passed over at once, never waited for.
    const std::string with_pipe = test::temp_dir();
    ASSERT_EQ(mkfifo((with_pipe + "/small.fnt").c_str(), 0600), 0);
    EXPECT_EQ(picture_of(test::copy_program(test::temp_dir() + "/bin/dravenok"), with_pipe), missing);
    // The hint and the axis labels sit in the top and bottom rows; everything between is lines.
    ASSERT_FALSE(missing.empty());
    EXPECT_NE(rows(missing, 455, 479), rows(stroked, 455, 479));
    EXPECT_EQ(rows(missing, 20, 440), rows(stroked, 20, 440));
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WaysOut, ASecondRunIntoTheSameSnapshotsLeavesOnlyItsOwn) {
    const std::string dir = test::temp_dir() + "/shots";
    ASSERT_EQ(test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + dir}, "\rzwp\033").status, 0);
    const std::vector<std::string> others = {"notes.txt", "0001.png.orig", "12.png", "00001.png", "0000.png", "0001.jpg",
                                             "a0002.png"};
    for (const std::string& name : others) std::ofstream(dir + "/" + name) << "the user's";

    ASSERT_EQ(test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + dir}, "\033").status, 0);
    std::vector<std::string> expected = others;
    for (const char* name : {"0001.png", "0001.txt", ".dravenok-snapshots"}) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir), expected);
    for (const std::string& name : others) EXPECT_EQ(test::read_file(dir + "/" + name), "the user's") << name;
}

// A file named like a snapshot that no run wrote there (the user's own, one kept from before,
// a link, a directory) makes the run a usage error naming it; nothing in the folder changes.
TEST(WaysOut, ASnapshotFolderHoldingTheUsersOwnSnapshotNamesIsRefused) {
    const std::string outside = test::temp_dir() + "/outside.png";
    std::ofstream(outside) << "not a snapshot";
    struct Foreign {
        const char* name;
        void (*make)(const std::string& path, const std::string& outside);
    } foreign[] = {
        {"0099.png", [](const std::string& p, const std::string&) { std::ofstream(p) << "the user's"; }},
        {"0050.txt", [](const std::string& p, const std::string&) { std::ofstream(p) << "the user's"; }},
        {"0006.png", [](const std::string& p, const std::string& o) { ASSERT_EQ(symlink(o.c_str(), p.c_str()), 0); }},
        {"0007.png", [](const std::string& p, const std::string&) { mkdir(p.c_str(), 0700); }},
    };
    for (const Foreign& f : foreign) {
        const std::string dir = test::temp_dir() + "/shots";
        ASSERT_EQ(test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + dir}, "\rzwp\033").status, 0);
        f.make(dir + "/" + f.name, outside);
        const std::vector<std::string> before = names_in(dir);
        const test::Process p = test::run_binary({headless}, "\033", "", {"--snapshots=" + dir});
        EXPECT_EQ(p.status, 2) << f.name;
        EXPECT_EQ(p.err, "dravenok: --snapshots=" + dir + " holds " + dir + "/" + f.name +
                             ", which is no snapshot this program wrote there; move it or choose another directory\n");
        EXPECT_EQ(names_in(dir), before) << f.name;
    }
    EXPECT_EQ(test::read_file(outside), "not a snapshot");
    const std::string dir = test::temp_dir();
    std::ofstream(dir + "/0099.png") << "the user's";
    EXPECT_EQ(test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + dir}, "\033").err,
              "dravenok: DRAVENOK_SNAPSHOTS=" + dir + " holds " + dir +
                  "/0099.png, which is no snapshot this program wrote there; move it or choose another directory\n");
    EXPECT_EQ(test::read_file(dir + "/0099.png"), "the user's");
}

// A file system of 64 KB of its own (root only), unmounted at the end.
class TinyDisk {
public:
    TinyDisk() : dir_(test::temp_dir()) {
        mounted_ = mount("dravenok-test", dir_.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted_) why_ = strerror(errno);
    }
    ~TinyDisk() {
        if (mounted_) umount(dir_.c_str());
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& dir() const { return dir_; }
    // Leaves no byte free.
    void fill() {
        std::ofstream filler(dir_ + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {}
    }

private:
    std::string dir_, why_;
    bool mounted_ = false;
};

TEST(WaysOut, SnapshotsOnAFullDiskAreSaidOnceAndLeaveOnlyWholeFiles) {
    TinyDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here: " << disk.why();
    const std::string shots = disk.dir() + "/shots";
    // The help screen twice, the picture between: text and picture snapshots both fail.
    const test::Process p = test::run_binary({headless, "DRAVENOK_SNAPSHOTS=" + shots}, "\r" + std::string(20, 'z') + "p" + std::string(30, 'p') + "\033");
    EXPECT_EQ(p.status, 5);
    const std::vector<std::string> lines = test::lines_starting(p.err, "");
    ASSERT_EQ(lines.size(), 1u) << p.err.substr(0, 2000);
    EXPECT_EQ(lines[0].rfind("dravenok: cannot write the snapshot " + shots + "/", 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(std::string(": ") + strerror(ENOSPC))) << lines[0];
    size_t pictures = 0;
    for (const std::string& name : names_in(shots)) {
        const std::string path = shots + "/" + name;
        EXPECT_GT(std::filesystem::file_size(path), 0u) << name << " is empty";
        if (!name.ends_with(".png")) continue;
        int w = 0, h = 0;
        EXPECT_FALSE(test::read_png_rgb(path, w, h).empty()) << name << " is no whole PNG";
        ++pictures;
    }
    EXPECT_GT(pictures, 0u);
}

TEST(WaysOut, ARecordingThatCannotStartOnAFullDiskLeavesNoFile) {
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
TEST(WaysOut, ANumberedRecordingThatCannotStartOnAFullDiskLeavesNoFile) {
    TinyDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here: " << disk.why();
    disk.fill();
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(start_numbered_recording(disk.dir(), 0), "");
    EXPECT_TRUE(take_failed_output());
    EXPECT_EQ(names_in(disk.dir()), std::vector<std::string>{"filler"});
}

// Started with standard error closed, the program's files never take its number: the message
// at the end (the keys ran out) would be written over the recording's header.
TEST(WaysOut, ClosedStandardDescriptorsAreTakenByNoFile) {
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

// A second run with the same recording and snapshot folder says so once each and leaves them
// to the first, which goes on writing whole files.
TEST(WaysOut, ASecondRunLeavesTheFirstRunsRecordingAndSnapshotsAlone) {
    const std::string dir = test::temp_dir(), gif = dir + "/run.gif", shots = dir + "/shots";
    Child first({"DRAVENOK_RECORD=" + gif, "DRAVENOK_SNAPSHOTS=" + shots});
    first.type("\r");
    ASSERT_TRUE(eventually([&] { return test::read_gif(gif, false).frames.size() == 2; }));
    const test::Process second =
        test::run_binary({headless, "DRAVENOK_RECORD=" + gif, "DRAVENOK_SNAPSHOTS=" + shots}, "\rzzz\033");
    EXPECT_EQ(second.status, 5);
    EXPECT_EQ(second.err, "dravenok: the snapshot folder " + shots + " is in use by another run\n"
                          "dravenok: the recording " + gif + " is in use by another run\n");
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
