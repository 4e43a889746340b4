// The built program as a child process, a small file system, the names in a directory.
#include "child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support.h"

namespace dravenok::test {

// Runs the built program as a forked child and gives tests a small tmpfs to fill. The constructor
// joins the child's standard input to a pipe whose write end stays in keys_, and its standard
// error to the file err_ that err() reads. type() feeds the pipe, and closing keys_ is the end of
// input the child sees. finish() and finish_within() each reap the child and set pid_ to -1, so
// the destructor waits only for one not yet reaped.
Child::Child(const std::vector<std::string>& env, const std::vector<int>& ignored, rlim_t file_limit, bool nonblocking)
    : err_(temp_dir() + "/err") {
    int in[2];
    if (pipe(in) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        // The child must drop its copy of the write end, or closing keys_ in the parent would
        // never bring it an end of input.
        close(in[1]);
        const int e = creat(err_.c_str(), 0600);
        dup2(e, STDERR_FILENO);
        if (nonblocking) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        for (int sig : ignored) signal(sig, SIG_IGN);
        const rlimit limit = {file_limit, file_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (chdir(DRAVENOK_BUILD_DIR) != 0) _exit(120);
        setenv("DRAVENOK_HOST", "headless", 1);
        // putenv keeps the pointer, hence the copy; coming after setenv, an entry in `env` can
        // replace the headless host.
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        execl(DRAVENOK_BINARY, DRAVENOK_BINARY, static_cast<char*>(nullptr));
        _exit(121);
    }
    close(in[0]);
    keys_ = in[1];
}

Child::~Child() {
    if (pid_ > 0) finish();
}

void Child::type(const std::string& keys) {
    EXPECT_EQ(write(keys_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

void Child::send(int sig) { kill(pid_, sig); }

int Child::finish() {
    // Closing comes before waiting: a program still reading keys would otherwise never end.
    close(keys_);
    int wstatus = 0;
    waitpid(pid_, &wstatus, 0);
    pid_ = -1;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

int Child::finish_within(std::chrono::milliseconds limit, rusage* usage) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int wstatus = 0;
    while (wait4(pid_, &wstatus, WNOHANG, usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            finish();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // wait4 has already reaped the child here, so finish() must not wait again.
    close(keys_);
    pid_ = -1;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::string Child::err() const { return read_file(err_); }

TinyDisk::TinyDisk() : dir_(temp_dir()) {
    mounted_ = mount("dravenok-test", dir_.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) why_ = strerror(errno);
}

TinyDisk::~TinyDisk() {
    if (mounted_) umount(dir_.c_str());
}

void TinyDisk::fill(off_t leave) {
    const int fd = open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, 'x');
    off_t size = 0;
    while (write(fd, block.data(), block.size()) == 4096) size += 4096;
    if (leave > 0) {
        // Only full blocks were counted: after 16 of them, a `leave` of 8192 cuts 65536 bytes to
        // 57344.
        EXPECT_EQ(ftruncate(fd, size - leave), 0);
    }
    close(fd);
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace dravenok::test
