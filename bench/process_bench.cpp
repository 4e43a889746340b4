// Benchmarks of the whole program as a process on the headless host, keys through a pipe:
// the start-up from exec to the first key wait, a long stream of commands with a trace in
// pairs with the same without, a shorter one with snapshots and with a recording, each in
// pairs with the same without, and a long stream of rotation keys in pairs with a floor's
// process. The process gets an environment of DRAVENOK_HOST alone (and
// DRAVENOK_SNAPSHOTS, DRAVENOK_TRACE or DRAVENOK_RECORD where asked) and runs in the build
// directory, where it finds the small font's file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "key_floor.h"
#include "paired.h"
#include "pc/runtime.h"
#include "pc/screen.h"
#include "program/startup.h"

namespace {

// Runs `binary` in the build directory with `keys` on its standard input and `envp` as its
// environment; returns its exit status, or -1 when it could not run or was killed. Its
// standard output goes to `out` where given, else with its standard error to /dev/null.
int run_with_keys(const char* binary, char* const envp[], const std::string& keys, std::string* out = nullptr) {
    // A program that stops reading early closes the pipe: the write fails instead of killing us.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], from[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (out && pipe2(from, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, from[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, DRAVENOK_BUILD_DIR);
    std::string name = binary;
    char* argv[] = {name.data(), nullptr};
    pid_t pid;
    const int spawned = posix_spawn(&pid, binary, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (out) close(from[1]);
    if (spawned != 0) {
        close(in[1]);
        if (out) close(from[0]);
        return -1;
    }
    for (size_t sent = 0; sent < keys.size();) {
        const ssize_t n = write(in[1], keys.data() + sent, keys.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    close(in[1]);
    if (out) {
        char buf[256];
        for (ssize_t n; (n = read(from[0], buf, sizeof buf)) > 0;) out->append(buf, static_cast<size_t>(n));
        close(from[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program with `keys` on its standard input and `setting` (such as
// "DRAVENOK_SNAPSHOTS=dir") in its environment when not empty; returns its exit status, or -1
// when it could not run or was killed.
int run_headless(const std::string& keys, std::string setting = "") {
    char host[] = "DRAVENOK_HOST=headless";
    char* envp[] = {host, setting.empty() ? nullptr : setting.data(), nullptr};
    return run_with_keys(DRAVENOK_BINARY, envp, keys, nullptr);
}

// Esc alone ends the program at its first key wait, the help screen; Enter first starts the
// picture (the small font's file read) and ends at the second.
void BM_startup(benchmark::State& state, const std::string& keys) {
    if (access("small.fnt", R_OK) != 0) state.SkipWithError("small.fnt is not in the current directory");
    bool failed = false;
    dravenok::bench::sampled(
        state, [&] { failed |= run_headless(keys) != 0; }, 51, 0);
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

// 10^5 rotation keys (z) on the picture, the whole program as a process, beside the floor's
// process (rotation_floor.cpp), which is checked first to change the same pixels as the
// program's own functions do with the same keys, here in this process.
void BM_rotation_keys(benchmark::State& state) {
    const std::string keys = "\r" + std::string(100000, 'z') + "\x1b";
    const std::string floor_binary = DRAVENOK_BUILD_DIR "/rotation_floor";
    char* no_settings[] = {nullptr};
    std::string hash;
    if (run_with_keys(floor_binary.c_str(), no_settings, keys, &hash) != 0) {
        state.SkipWithError("the floor did not run");
        return;
    }
    using namespace dravenok;
    start_picture();
    std::vector<uint8_t> changed(screen.pixels.begin(), screen.pixels.end());
    for (int i = 0; i < 100000; ++i) otoc3d('z', 10);
    for (size_t i = 0; i < changed.size(); ++i) changed[i] ^= screen.pixels[i];
    const uint64_t h = fnv1a(changed.data(), changed.size());
    std::memcpy(matvrch, initial_model.data(), sizeof matvrch);
    char expected[24];
    std::snprintf(expected, sizeof expected, "%016llx\n", static_cast<unsigned long long>(h));
    if (hash != expected) {
        state.SkipWithError("the floor changes other pixels than the keys");
        return;
    }
    bool failed = false;
    dravenok::bench::paired(
        state, [&] { failed |= run_headless(keys) != 0; },
        [&] { failed |= run_with_keys(floor_binary.c_str(), no_settings, keys, &hash) != 0; }, 15, 0,
        [&] { hash.clear(); });
    if (failed) state.SkipWithError("a run did not end with status 0");
}
BENCHMARK(BM_rotation_keys)->Iterations(1);

}  // namespace
