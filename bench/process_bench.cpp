// Benchmarks of the whole program as a process on the headless host, keys through a pipe:
// the start-up from exec to the first key wait, a long stream of commands with a trace in
// pairs with the same without, and a shorter one with snapshots and with a recording, each in
// pairs with the same without. The process gets an environment of DRAVENOK_HOST alone (and
// DRAVENOK_SNAPSHOTS, DRAVENOK_TRACE or DRAVENOK_RECORD where asked) and runs in the build
// directory, where it finds the small font's file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "paired.h"

namespace {

// Runs the program with `keys` on its standard input and `setting` (such as
// "DRAVENOK_SNAPSHOTS=dir") in its environment when not empty; returns its exit status, or -1
// when it could not run or was killed.
int run_headless(const std::string& keys, std::string setting = "") {
    // A program that stops reading early closes the pipe: the write fails instead of killing us.
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, DRAVENOK_BUILD_DIR);
    char binary[] = DRAVENOK_BINARY, host[] = "DRAVENOK_HOST=headless";
    char* argv[] = {binary, nullptr};
    char* envp[] = {host, setting.empty() ? nullptr : setting.data(), nullptr};
    pid_t pid;
    const int spawned = posix_spawn(&pid, binary, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        return -1;
    }
    for (size_t sent = 0; sent < keys.size();) {
        const ssize_t n = write(fds[1], keys.data() + sent, keys.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    close(fds[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Esc alone ends the program at its first key wait, the help screen; Enter first starts the
// picture (the small font's file read) and ends at the second.
void BM_startup(benchmark::State& state, const std::string& keys) {
    if (access("small.fnt", R_OK) != 0) state.SkipWithError("small.fnt is not in the current directory");
    bool failed = false;
    dravenok::bench::sampled(state, [&] { failed |= run_headless(keys) != 0; }, 51, 0);
    if (failed) state.SkipWithError("the program did not end with status 0");
}
BENCHMARK_CAPTURE(BM_startup, help_screen, std::string("\x1b"))->Iterations(1);
BENCHMARK_CAPTURE(BM_startup, picture, std::string("\r\x1b"))->Iterations(1);

// `count` commands of every kind after Enter, in a cycle that brings the cube back (moves and
// scalings undo each other), then Esc.
std::string commands(int count) {
    const char cycle[] = "xyzwshnqavb";
    std::string keys = "\r";
    for (int i = 0; i < count; ++i) keys += cycle[i % (sizeof cycle - 1)];
    return keys + '\x1b';
}

// A run of `keys` with `setting` beside the same run without it, in `pairs` pairs; `setting`
// gets a fresh path of the temporary directory each run, ending in `suffix` (none: a
// directory), removed before the next run, outside the time.
void with_and_without(benchmark::State& state, const std::string& keys, const std::string& name, const char* suffix,
                      int pairs) {
    std::string root = (std::filesystem::temp_directory_path() / "dravenok-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        state.SkipWithError("no temporary directory");
        return;
    }
    int run = 0;
    bool failed = false;
    const auto with = [&] {
        const std::string path = root + "/" + std::to_string(++run) + suffix;
        failed |= run_headless(keys, name + "=" + path) != 0;
    };
    const auto without = [&] { failed |= run_headless(keys) != 0; };
    const auto tidy = [&] {
        std::error_code ignored;
        for (const auto& e : std::filesystem::directory_iterator(root)) std::filesystem::remove_all(e.path(), ignored);
    };
    dravenok::bench::paired(state, with, without, pairs, 0, tidy);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (failed) state.SkipWithError("the program did not end with status 0");
}

// 10^5 commands traced into a file (some 70 MB a run), beside the same untraced.
void BM_piped_commands(benchmark::State& state) {
    with_and_without(state, commands(100000), "DRAVENOK_TRACE", ".out", 11);
    state.counters["commands"] = 100000;
}
BENCHMARK(BM_piped_commands)->Iterations(1);

// 2000 commands with a snapshot at every key wait (2002: the help screen, every command, the
// last picture), or recorded, beside the same run without either.
void BM_key_waits(benchmark::State& state, const std::string& setting, const char* suffix) {
    with_and_without(state, commands(2000), setting, suffix, 15);
    state.counters["waits"] = 2002;
}
BENCHMARK_CAPTURE(BM_key_waits, snapshots, std::string("DRAVENOK_SNAPSHOTS"), "")->Iterations(1);
// A recording is a .gif, or the setting is a usage error.
BENCHMARK_CAPTURE(BM_key_waits, recorded, std::string("DRAVENOK_RECORD"), ".gif")->Iterations(1);

}  // namespace
