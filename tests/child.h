// The built program as a child process on the headless host, for tests that type into it while
// it runs, send it signals or wait for what it writes; a small file system of its own; the
// names in a directory.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace dravenok::test {

// The built program as a child on the headless host, its keys through a pipe that stays open
// until finish(), so that it waits for more.
class Child {
  public:
    // With these settings, these signals ignored from the start (as nohup does), files of at
    // most `file_limit` bytes, and its standard input set non-blocking where asked.
    explicit Child(const std::vector<std::string>& env, const std::vector<int>& ignored = {},
                   rlim_t file_limit = RLIM_INFINITY, bool nonblocking = false);
    ~Child();

    void type(const std::string& keys);
    void send(int sig);
    // The status the shell sees: the exit status, or 128+N after signal N.
    int finish();
    // The same once it has ended by itself within `limit`, its resources into `usage` when
    // given; else it is killed and -1.
    int finish_within(std::chrono::milliseconds limit, rusage* usage = nullptr);
    std::string err() const;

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

// A file system of 64 KB of its own (root only), unmounted at the end.
class TinyDisk {
  public:
    TinyDisk();
    ~TinyDisk();
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& dir() const { return dir_; }
    // Leaves no byte free, or `leave` bytes (whole pages of 4 KB) when asked.
    void fill(off_t leave = 0);

  private:
    std::string dir_, why_;
    bool mounted_ = false;
};

// The names in `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir);

}  // namespace dravenok::test
