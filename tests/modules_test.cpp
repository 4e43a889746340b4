// Which module files the built program loads: a module's constructor runs as the user who
// started it, so only a file that nobody but root and that user can change is loaded, and no
// swap of a file or directory by another user while it starts gets that user's code run. The
// window's module is the one loaded here (asked for with a display that does not answer, so
// that the module is loaded and the window never opens); another user's module is a copy of
// the intruder (intruder.cpp), whose constructor leaves a mark.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace dravenok {
namespace {

const std::string window_module = DRAVENOK_BUILD_DIR "/dravenok-window.so";
const std::string loaded =
    "dravenok: DRAVENOK_HOST=window needs a display (DISPLAY or WAYLAND_DISPLAY) that can be opened\n";
const std::string refused = "dravenok: the window host cannot be loaded: ";
const uid_t nobody = 65534, nameless = 65533;  // nobody, and a user without a name
const gid_t users = 100;                       // a group of other users

// Skips a test that needs root (to make other users' files and to run as them) or the window's module.
#define NEED_ROOT_AND_MODULE()                                                           \
    if (geteuid() != 0) GTEST_SKIP() << "files of other users can be made by root only"; \
    if (!std::filesystem::exists(window_module)) GTEST_SKIP() << "the window's module is not built here"

// The standard error of `program` started as `uid` and `gid` (root: as itself) on the window
// host, with the intruder's mark going to `mark`.
std::string start_as(uid_t uid, gid_t gid, const std::string& program, const std::string& mark) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(122);
        const std::string mark_setting = "INTRUDER_MARK=" + mark;
        char* env[] = {const_cast<char*>("DRAVENOK_HOST=window"), const_cast<char*>("DISPLAY=:4747"),
                       const_cast<char*>(mark_setting.c_str()), nullptr};
        execle(program.c_str(), program.c_str(), static_cast<char*>(nullptr), env);
        _exit(121);
    }
    close(out[1]);
    std::string err;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return err;
}

// A fresh directory that every user may enter, the program copied to `program` below it.
std::string place_program(const std::string& program) {
    const std::string base = test::temp_dir();
    chmod(base.c_str(), 0755);
    std::filesystem::create_directories(std::filesystem::path(base + "/" + program).parent_path());
    std::filesystem::copy_file(DRAVENOK_BINARY, base + "/" + program);
    return base;
}

void own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

TEST(Modules, LoadOnlyFromPlacesNoOtherUserCanChange) {
    NEED_ROOT_AND_MODULE();
    struct Place {
        const char* what;
        uid_t runner;
        const char* program;     // below a fresh directory
        const char* module_dir;  // where the module is put, below it
        mode_t dir_mode;
        uid_t dir_owner;
        gid_t dir_group;
        uid_t module_owner;
        gid_t module_group;
        mode_t module_mode;
        const char* refusal;  // the end of the message, or null when the module loads
    } places[] = {
        {"beside the program", 0, "dravenok", ".", 0755, 0, 0, 0, 0, 0644, nullptr},
        {"beside the user's own copy", nobody, "dravenok", ".", 0755, nobody, nobody, nobody, nobody, 0644, nullptr},
        {"in the installed place", 0, "bin/dravenok", "lib/dravenok", 0755, 0, 0, 0, 0, 0644, nullptr},
        {"writable by root's own group", 0, "dravenok", ".", 0775, 0, 0, 0, 0, 0664, nullptr},
        {"the user's, in a sticky directory every user may write", nobody, "dravenok", ".", 01777, 0, 0, nobody, nobody,
         0644, nullptr},
        {"another user's, in a sticky directory every user may write", nobody, "dravenok", ".", 01777, 0, 0, nameless,
         nameless, 0644, " is owned by another user"},
        {"another user's", nobody, "dravenok", ".", 0755, nobody, nobody, nameless, nameless, 0644,
         " is owned by another user"},
        {"in another user's directory", 0, "dravenok", ".", 0755, nameless, nameless, 0, 0, 0644,
         ": its directory DIR is owned by another user"},
        {"writable by every user", 0, "dravenok", ".", 0755, 0, 0, 0, 0, 0666, " is writable by every user"},
        {"writable by a group of other users", 0, "dravenok", ".", 0755, 0, 0, 0, users, 0664,
         " is writable by its group"},
        {"in a directory writable by a group of other users", 0, "bin/dravenok", "lib/dravenok", 0775, 0, users, 0, 0,
         0644, ": its directory DIR is writable by its group"},
    };
    for (const Place& p : places) {
        const std::string base = place_program(p.program);
        const std::string dir = std::filesystem::weakly_canonical(base + "/" + p.module_dir);
        std::filesystem::create_directories(dir);
        const std::string module = dir + "/dravenok-window.so";
        std::filesystem::copy_file(window_module, module);
        own(module, p.module_owner, p.module_group, p.module_mode);
        own(dir, p.dir_owner, p.dir_group, p.dir_mode);
        const std::string err = start_as(p.runner, p.runner, base + "/" + p.program, base + "/mark");
        if (!p.refusal) {
            EXPECT_EQ(err, loaded) << p.what;
            continue;
        }
        std::string refusal = p.refusal;
        if (const size_t at = refusal.find("DIR"); at != std::string::npos) refusal.replace(at, 3, dir);
        EXPECT_EQ(err, refused + module + refusal + "\n") << p.what;
    }
}

// A link anywhere on the way is refused, where it points being no part of the check; a
// program outside a bin/ directory has no installed place to look in.
TEST(Modules, LinksAreNotFollowedAndOnlyABinHasAnInstalledPlace) {
    NEED_ROOT_AND_MODULE();
    const std::string base = place_program("bin/dravenok");
    std::filesystem::create_directories(base + "/real/dravenok");
    std::filesystem::copy_file(window_module, base + "/real/dravenok/dravenok-window.so");
    std::filesystem::create_directory_symlink("real", base + "/lib");
    EXPECT_EQ(start_as(0, 0, base + "/bin/dravenok", base + "/mark"),
              refused + base + "/lib/dravenok/dravenok-window.so: its directory " + base + "/lib is a symbolic link\n");
    std::filesystem::create_symlink(base + "/real/dravenok/dravenok-window.so", base + "/bin/dravenok-window.so");
    EXPECT_EQ(start_as(0, 0, base + "/bin/dravenok", base + "/mark"),
              refused + base + "/bin/dravenok-window.so is a symbolic link\n");

    const std::string other = place_program("x/dravenok");
    std::filesystem::create_directories(other + "/lib/dravenok");
    std::filesystem::copy_file(window_module, other + "/lib/dravenok/dravenok-window.so");
    EXPECT_EQ(start_as(0, 0, other + "/x/dravenok", other + "/mark"),
              refused + other + "/x/dravenok-window.so: cannot open shared object file: " + strerror(ENOENT) + "\n");
}

// A file that is no shared object, or a module without the host's table, is named by its own
// path in the loader's message, not by the descriptor it was loaded from; without procfs on
// /proc, where the program finds its place and loads from the descriptor, nothing is loaded.
TEST(Modules, AFailedLoadNamesTheModulesPath) {
    NEED_ROOT_AND_MODULE();
    const std::string base = place_program("dravenok");
    const std::string module = base + "/dravenok-window.so", mark = base + "/mark";
    std::ofstream(module) << "not a shared object";
    EXPECT_EQ(start_as(0, 0, base + "/dravenok", mark), refused + module + ": file too short\n");

    std::filesystem::remove(module);
    std::filesystem::copy_file(DRAVENOK_INTRUDER, module);
    EXPECT_EQ(start_as(0, 0, base + "/dravenok", mark), refused + module + ": undefined symbol: dravenok_host\n");
    EXPECT_TRUE(std::filesystem::exists(mark)) << "a module of root's own, which ran";
    std::filesystem::remove(mark);
    const pid_t pid = fork();
    if (pid == 0) {  // a mount namespace of its own, /proc unmounted in it
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            umount2("/proc", MNT_DETACH) != 0)
            _exit(2);
        start_as(0, 0, base + "/dravenok", mark);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace here";
    EXPECT_FALSE(std::filesystem::exists(mark));
}

// Another user who swaps `a` and `b` (renameat2 RENAME_EXCHANGE) again and again while
// 200 starts of `program` run as `runner`: each start must be refused with one of `refusals`
// (the one of the files as they are, or the other's), and the intruder's constructor never runs.
void race(uid_t swapper, gid_t swapper_group, const std::string& a, const std::string& b, uid_t runner,
          gid_t runner_group, const std::string& program, const std::vector<std::string>& refusals) {
    const std::string mark_dir = test::temp_dir();
    chmod(mark_dir.c_str(), 0777);
    const std::string mark = mark_dir + "/mark";
    int swapped[2];
    ASSERT_EQ(pipe(swapped), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(swapped[0]);
        if (setgroups(0, nullptr) != 0 || setgid(swapper_group) != 0 || setuid(swapper) != 0) _exit(1);
        if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) _exit(1);
        if (write(swapped[1], "s", 1) != 1) _exit(1);
        for (;;) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
    close(swapped[1]);
    char c;
    const bool swapping = read(swapped[0], &c, 1) == 1;
    close(swapped[0]);
    int refused = 0;
    const int starts = 200;
    for (int i = 0; swapping && i < starts; ++i) {
        const std::string err = start_as(runner, runner_group, program, mark);
        refused += std::find(refusals.begin(), refusals.end(), err) != refusals.end();
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(swapping) << "the other user cannot swap " << a << " and " << b;
    EXPECT_FALSE(std::filesystem::exists(mark)) << "the other user's module ran: " << test::read_file(mark);
    EXPECT_EQ(refused, starts) << refusals[0];
}

// The intruder, copied to `path` as the file of `uid`.
void plant_intruder(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    std::filesystem::copy_file(DRAVENOK_INTRUDER, path);
    own(path, uid, gid, mode);
}

TEST(Modules, AnotherUsersSwapOfALinkedModuleRunsNothing) {
    NEED_ROOT_AND_MODULE();
    const std::string base = place_program("dravenok");
    const std::string open_dir = base + "/everyone";  // writable by every user, not sticky
    std::filesystem::create_directory(open_dir);
    own(open_dir, 0, 0, 0777);
    std::filesystem::copy_file(window_module, open_dir + "/dravenok-window.so");
    plant_intruder(open_dir + "/swap.so", nobody, nobody, 0644);
    std::filesystem::create_symlink(open_dir + "/dravenok-window.so", base + "/dravenok-window.so");
    race(nobody, nobody, open_dir + "/dravenok-window.so", open_dir + "/swap.so", 0, 0, base + "/dravenok",
         {refused + base + "/dravenok-window.so is a symbolic link\n"});
}

TEST(Modules, AnotherUsersSwapOfTheModulesDirectoryRunsNothing) {
    NEED_ROOT_AND_MODULE();
    const std::string base = place_program("bin/dravenok");
    const std::string lib = base + "/lib";
    std::filesystem::create_directories(lib + "/dravenok");
    std::filesystem::copy_file(window_module, lib + "/dravenok/dravenok-window.so");
    std::filesystem::create_directories(lib + "/swap");
    plant_intruder(lib + "/swap/dravenok-window.so", nobody, nobody, 0644);
    own(lib + "/swap", nobody, nobody, 0755);
    own(lib, 0, 0, 0777);
    const std::string module = lib + "/dravenok/dravenok-window.so";
    race(nobody, nobody, lib + "/dravenok", lib + "/swap", 0, 0, base + "/bin/dravenok",
         {refused + module + ": its directory " + lib + " is writable by every user\n",
          refused + module + ": its directory " + lib + "/dravenok is owned by another user\n"});
}

// Two throwaway users: the first with a group of its own name, the second (made by
// add_second) with that group as its primary group; both removed at the end.
class TwoUsers {
  public:
    TwoUsers() : first_("drvk" + std::to_string(getpid())), second_(first_ + "b") {
        made_ = run("useradd -M -U -s /usr/sbin/nologin " + first_);
    }
    ~TwoUsers() {
        run("userdel " + second_);
        run("userdel " + first_);
        run("groupdel " + first_);
    }
    bool made() const { return made_; }
    bool add_second() { return run("useradd -M -N -s /usr/sbin/nologin -g " + first_ + " " + second_); }
    uid_t uid(bool second) const { return getpwnam((second ? second_ : first_).c_str())->pw_uid; }
    gid_t gid() const { return getpwnam(first_.c_str())->pw_gid; }

  private:
    static bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }
    std::string first_, second_;
    bool made_;
};

// A build directory of a user with a private group and a umask of 002 is group-writable
// throughout: the user's own, until another user has that group as primary group.
TEST(Modules, ASharedPrimaryGroupIsNoPrivateGroup) {
    NEED_ROOT_AND_MODULE();
    TwoUsers users;
    if (!users.made()) GTEST_SKIP() << "useradd cannot make a user here";
    const uid_t first = users.uid(false);
    const gid_t group = users.gid();
    const std::string base = place_program("dravenok");
    std::filesystem::copy_file(window_module, base + "/dravenok-window.so");
    own(base + "/dravenok-window.so", first, group, 0664);
    own(base, first, group, 0775);
    EXPECT_EQ(start_as(first, group, base + "/dravenok", base + "/mark"), loaded);

    ASSERT_TRUE(users.add_second());
    plant_intruder(base + "/swap.so", users.uid(true), group, 0664);
    race(users.uid(true), group, base + "/dravenok-window.so", base + "/swap.so", first, group, base + "/dravenok",
         {refused + base + "/dravenok-window.so: its directory " + base + " is writable by its group\n",
          refused + base + "/dravenok-window.so is owned by another user\n"});
}

}  // namespace
}  // namespace dravenok
