// The display probes against servers of the test's own on local and TCP sockets: what counts
// as an X server's or a Wayland compositor's answer, the forms of DISPLAY, and the time limit
// for a server that says nothing, or for a server's name that the resolver never answers.
#include "hosts/display.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/host.h"
#include "support.h"

namespace dravenok {
namespace {

// A server that takes one connection, reads what the client sends, answers `answer` (nothing:
// stays silent) and keeps the connection until the client leaves.
class FakeServer {
  public:
    // On a local socket: a path, or with a leading '@' a name in the abstract namespace.
    FakeServer(const std::string& where, std::string answer) : answer_(std::move(answer)) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, where.data(), where.size());
        if (where[0] == '@') a.sun_path[0] = '\0';
        const socklen_t length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + where.size() + (where[0] == '@' ? 0 : 1));
        listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), length) == 0 && listen(fd_, 4) == 0;
        start();
    }
    // On 127.0.0.1 at the first free port from `port`; port() tells which.
    FakeServer(int port, std::string answer) : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (port_ = port; port_ < port + 100 && !listening_; ++port_) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port_));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0;
        }
        --port_;
        start();
    }
    ~FakeServer() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    bool listening() const { return listening_; }
    int port() const { return port_; }

  private:
    void start() {
        if (!listening_) return;
        thread_ = std::thread([this] {
            int client = -1;
            while (!done_ && client < 0) {
                pollfd p = {fd_, POLLIN, 0};
                if (poll(&p, 1, 20) == 1) client = accept(fd_, nullptr, nullptr);
            }
            bool answered = false;
            while (!done_ && client >= 0) {
                pollfd p = {client, POLLIN, 0};
                if (poll(&p, 1, 20) != 1) continue;
                char request[256];
                if (read(client, request, sizeof request) <= 0) break;
                if (!answered && !answer_.empty() && write(client, answer_.data(), answer_.size()) < 0) break;
                answered = true;
            }
            if (client >= 0) close(client);
        });
    }

    int fd_ = -1, port_ = 0;
    bool listening_ = false;
    std::atomic<bool> done_{false};
    std::string answer_;
    std::thread thread_;
};

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// Setup replies as an X server gives them to a little-endian client: Failed with the reason's
// length and version 11.0, Success, Authenticate; then one of another protocol version.
const std::string x_failed = bytes({0, 25, 11, 0, 0, 0, 7, 0}) + "Protocol version mismatch   ";
const std::string x_success = bytes({1, 0, 11, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
const std::string x_authenticate = bytes({2, 0, 0, 0, 0, 0, 1, 0, 'n', 'o', 0, 0});
const std::string x_version_12 = bytes({1, 0, 12, 0, 0, 0, 0, 0});

// Wayland messages in the machine's order: object, size << 16 | opcode, arguments.
std::string message(uint32_t object, uint16_t opcode, std::initializer_list<uint32_t> args) {
    std::string s;
    const uint32_t words[2] = {object, static_cast<uint32_t>((8 + 4 * args.size()) << 16 | opcode)};
    s.append(reinterpret_cast<const char*>(words), sizeof words);
    for (uint32_t a : args) s.append(reinterpret_cast<const char*>(&a), sizeof a);
    return s;
}
// wl_registry.global (name 1, interface "wl_compositor", version 4), then wl_callback.done.
const std::string wl_registry = message(2, 0, {1, 14, 0x635F6C77, 0x6F63706D, 0x6F746973, 0x00000072, 4});
const std::string wl_done = message(3, 0, {1});

// Runs `probe` and fails when it took much longer than the time it was given.
template <class F>
bool within_time(F probe, int timeout_ms) {
    const auto start = std::chrono::steady_clock::now();
    const bool answer = probe();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), timeout_ms + 200);
    return answer;
}

TEST(Display, AnXServerIsWhatAnswersTheSetupAsOne) {
    const std::string dir = test::temp_dir();
    // A display number of its own, in the abstract namespace where an X server listens first.
    const int number = 4000 + static_cast<int>(getpid() % 1000);
    const std::string abstract = "@/tmp/.X11-unix/X" + std::to_string(number), n = std::to_string(number);
    struct Case {
        const char* what;
        std::string where;  // the server's socket; empty: none
        std::string answer;
        std::string display;
        bool answers;
    } cases[] = {
        {"refusing the version", abstract, x_failed, ":" + n, true},
        {"accepting", abstract, x_success, ":" + n + ".0", true},
        {"asking to authenticate", abstract, x_authenticate, "unix:" + n, true},
        {"by a path", dir + "/x", x_success, dir + "/x:0", true},
        {"another protocol", abstract, x_version_12, ":" + n, false},
        {"not X at all", abstract, "HTTP/1.0 400 Bad Request\r\n\r\n", ":" + n, false},
        {"silent", abstract, "", ":" + n, false},
        {"nobody there", "", "", ":" + n, false},
        {"no number", "", "", "unix", false},
        {"a bad number", "", "", ":x", false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FakeServer> server;
        if (!c.where.empty()) {
            server = std::make_unique<FakeServer>(c.where, c.answer);
            ASSERT_TRUE(server->listening()) << c.what;
        }
        EXPECT_EQ(within_time([&] { return x_server_answers(c.display.c_str(), 300); }, 300), c.answers) << c.what;
    }
}

// A local X server that takes one connection after another and gives the n-th the n-th of
// `answers` ("": closes it unanswered); it keeps what each sent.
class XServerInTurn {
  public:
    XServerInTurn(const std::string& path, std::vector<std::string> answers) : answers_(std::move(answers)) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, path.data(), path.size());
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 4) != 0) return;
        thread_ = std::thread([this] {
            for (const std::string& answer : answers_) {
                pollfd p = {fd_, POLLIN, 0};
                while (!done_ && poll(&p, 1, 20) != 1) {}
                if (done_) return;
                const int client = accept(fd_, nullptr, nullptr);
                char request[256];
                const ssize_t n = read(client, request, sizeof request);
                const std::lock_guard<std::mutex> hold(mutex_);
                requests_.emplace_back(request, n > 0 ? static_cast<size_t>(n) : 0);
                if (answer.empty() || write(client, answer.data(), answer.size()) < 0)
                    close(client);
                else
                    held_.push_back(client);
            }
        });
    }
    ~XServerInTurn() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        for (int c : held_) close(c);
        close(fd_);
    }
    std::vector<std::string> requests() {
        const std::lock_guard<std::mutex> hold(mutex_);
        return requests_;
    }
    // Whether the client has left the n-th connection it was answered on.
    bool left(size_t n) {
        const std::lock_guard<std::mutex> hold(mutex_);
        char c;
        return recv(held_.at(n), &c, 1, MSG_DONTWAIT) == 0;
    }

  private:
    int fd_ = -1;
    std::vector<std::string> answers_, requests_;
    std::vector<int> held_;
    std::mutex mutex_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// An authority file's entry for the cookie MIT-MAGIC-COOKIE-1.
std::string authority_entry(uint16_t family, const std::string& address, const std::string& number,
                            const std::string& cookie) {
    auto field = [](const std::string& s) {
        return bytes({static_cast<int>(s.size() >> 8), static_cast<int>(s.size() & 0xFF)}) + s;
    };
    return bytes({family >> 8, family & 0xFF}) + field(address) + field(number) + field("MIT-MAGIC-COOKIE-1") +
           field(cookie);
}

TEST(Display, TheWindowsOwnConnectionIsHeldOpenWithTheCookieAndMadeAgainWhenClosedUnanswered) {
    const std::string dir = test::temp_dir(), authority = dir + "/authority", display = dir + "/X:0";
    const std::string cookie(16, '\x5a');
    std::ofstream(authority, std::ios::binary)
        << authority_entry(256, "elsewhere", "0", std::string(16, 'x')) << authority_entry(65535, "", "", cookie);
    setenv("XAUTHORITY", authority.c_str(), 1);
    // Protocol 11.0, the name's and the cookie's lengths, then each padded to four bytes.
    const std::string request =
        bytes({'l', 0, 11, 0, 0, 0, 18, 0, 16, 0, 0, 0}) + "MIT-MAGIC-COOKIE-1" + bytes({0, 0}) + cookie;
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        bool held;
        size_t asked;
    } cases[] = {
        {"accepted", {x_success}, true, 1},
        {"closed unanswered, then accepted", {"", x_success}, true, 2},
        {"refused", {x_failed}, false, 1},
        {"asked to authenticate further", {x_authenticate}, false, 1},
        {"closed unanswered three times", {"", "", "", x_success}, false, 3},
    };
    for (const Case& c : cases) {
        unlink((dir + "/X").c_str());
        XServerInTurn server(dir + "/X", c.answers);
        const int fd = x_client_connection(display.c_str(), 300);
        EXPECT_EQ(fd >= 0, c.held) << c.what;
        const std::vector<std::string> requests = server.requests();
        EXPECT_EQ(requests.size(), c.asked) << c.what;
        for (const std::string& r : requests) EXPECT_EQ(r, request) << c.what;
        if (fd >= 0) {
            EXPECT_FALSE(server.left(0)) << c.what << ": the connection is held";
            close(fd);
        }
    }
    unsetenv("XAUTHORITY");
}

TEST(Display, AnXServerOverTcp) {
    FakeServer server(6000 + 3000, x_failed);
    ASSERT_TRUE(server.listening());
    EXPECT_TRUE(x_server_answers(("localhost:" + std::to_string(server.port() - 6000)).c_str(), 300));
    FakeServer silent(6000 + 3200, "");
    ASSERT_TRUE(silent.listening());
    EXPECT_FALSE(within_time(
        [&] { return x_server_answers(("127.0.0.1:" + std::to_string(silent.port() - 6000)).c_str(), 300); }, 300));
}

TEST(Display, AWaylandCompositorIsWhatAnswersTheRegistryAndTheSync) {
    const std::string dir = test::temp_dir();
    struct Case {
        const char* what;
        std::string answer;
        bool answers;
    } cases[] = {
        {"registry and done", wl_registry + wl_done, true},
        {"the done alone (no globals)", wl_done, true},
        {"an error", message(1, 0, {1, 0, 0}), false},
        {"an object it was not asked about", message(7, 0, {}), false},
        {"a size that is no message's", message(2, 0, {}).replace(6, 2, bytes({5, 0})), false},
        {"only the registry", wl_registry, false},  // the sync is never answered
        {"an X server's answer", x_failed, false},
        {"silent", "", false},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string name = "wayland-" + std::to_string(i++);
        FakeServer server(dir + "/" + name, c.answer);
        ASSERT_TRUE(server.listening()) << c.what;
        EXPECT_EQ(within_time([&] { return wayland_server_answers(name.c_str(), dir.c_str(), 300); }, 300), c.answers)
            << c.what;
    }
    FakeServer server(dir + "/absolute", wl_done);
    EXPECT_TRUE(wayland_server_answers((dir + "/absolute").c_str(), nullptr, 300));
    EXPECT_FALSE(wayland_server_answers("absolute", nullptr, 300)) << "a relative name needs XDG_RUNTIME_DIR";
    EXPECT_FALSE(wayland_server_answers("nonexistent", dir.c_str(), 300));
}

// Runs `check` in a child process with network and mount namespaces of its own, where the
// resolver named by /etc/resolv.conf is a local socket that takes every question and answers
// none; the child's exit status is check's, 77 where such a place cannot be made here.
int with_a_silent_resolver(const std::function<int()>& check) {
    const std::string conf = test::temp_dir() + "/resolv.conf";
    std::ofstream(conf) << "nameserver 127.0.0.1\n";
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq loopback{};
        std::strcpy(loopback.ifr_name, "lo");
        if (ioctl(s, SIOCGIFFLAGS, &loopback) != 0) _exit(77);
        loopback.ifr_flags |= IFF_UP;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (ioctl(s, SIOCSIFFLAGS, &loopback) != 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            _exit(77);
        _exit(check());
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

long long ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(Display, ANameThatIsNeverResolvedCostsNoMoreThanTheDeadline) {
    // The probe, then the program's start with no host named (it goes on to headless) and with
    // the window asked for (the usage error), each within the deadline and some start-up.
    const int status = with_a_silent_resolver([] {
        const char* display = "dravenok-test.invalid:0";
        auto start = std::chrono::steady_clock::now();
        if (x_server_answers(display, 300) || ms_since(start) > 500) return 1;
        unsetenv("DRAVENOK_HOST");
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", display, 1);
        start = std::chrono::steady_clock::now();
        if (test::run_binary({}, "\033").status != 0 || ms_since(start) > 1000) return 2;
        start = std::chrono::steady_clock::now();
        const test::Process window = test::run_binary({}, "", "", {"--host=window"});
        if (window.status != 2 || window.err.find("needs a display") == std::string::npos || ms_since(start) > 1000)
            return 3;
        return 0;
    });
    if (status == 77) GTEST_SKIP() << "no network namespace of its own can be made here (root is needed)";
    EXPECT_NE(status, 1) << "the probe waited for the resolver";
    EXPECT_NE(status, 2) << "the start with no host named waited for the resolver";
    EXPECT_NE(status, 3) << "the start with the window asked for waited for the resolver";
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace dravenok
