// Benchmarks of the whole program as a process on the headless host, keys through a pipe:
// the start-up from exec to the first key wait, and a long stream of commands. The process
// gets an environment of DRAVENOK_HOST alone (no snapshots, no trace) and runs in the build
// directory, where it finds the small font's file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace {

// Runs the program with `keys` on its standard input; returns its exit status, or -1 when it
// could not run or was killed.
int run_headless(const std::string& keys) {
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
    char* envp[] = {host, nullptr};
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
    for (auto _ : state)
        if (run_headless(keys) != 0) {
            state.SkipWithError("the program did not end with status 0");
            break;
        }
}
BENCHMARK_CAPTURE(BM_startup, help_screen, std::string("\x1b"))->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_startup, picture, std::string("\r\x1b"))->UseRealTime()->Unit(benchmark::kMillisecond);

// 10^5 commands of every kind after Enter, in a cycle that brings the cube back (moves and
// scalings undo each other), then Esc.
void BM_piped_commands(benchmark::State& state) {
    constexpr int count = 100000;
    const char cycle[] = "xyzwshnqavb";
    std::string keys = "\r";
    for (int i = 0; i < count; ++i) keys += cycle[i % (sizeof cycle - 1)];
    keys += '\x1b';
    for (auto _ : state)
        if (run_headless(keys) != 0) {
            state.SkipWithError("the program did not end with status 0");
            break;
        }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_piped_commands)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
