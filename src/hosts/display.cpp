// The display servers asked by hand: the server's name looked up, a non-blocking connection
// and one exchange of the protocol's first messages, every step bounded by one deadline; and
// an X client's connection set up the same way, with the authorisation from the authority file.
#include "hosts/display.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/clock.h"
#include "system/deadline.h"

namespace dravenok {
namespace {

// A moment in milliseconds of the monotonic clock.
using Deadline = long long;

// Milliseconds left until `deadline`, at least 0.
int left(Deadline deadline) {
    const Deadline ms = deadline - monotonic_ms();
    return ms > 0 ? static_cast<int>(ms) : 0;
}

// Waits for `events` on fd until the deadline.
bool wait_for(int fd, short events, Deadline deadline) {
    for (;;) {
        pollfd p = {fd, events, 0};
        const int n = poll(&p, 1, left(deadline));
        if (n > 0) return (p.revents & events) != 0;
        if (n == 0 || errno != EINTR) return false;
    }
}

// A socket connected to `address` before the deadline, or -1.
int connect_by(const sockaddr* address, socklen_t length, Deadline deadline) {
    const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, address, length) == 0) return fd;
    int error = errno;
    if (error == EINPROGRESS && wait_for(fd, POLLOUT, deadline)) {
        socklen_t size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return fd;
    }
    close(fd);
    return -1;
}

// The addresses of `host`'s X server port, looked up on a thread of its own so that a resolver
// that never answers costs no more than the deadline; null when none is found in time. A
// lookup that outlives the deadline is left to end by itself, and frees what it finds.
addrinfo* look_up(const std::string& host, int port, Deadline deadline) {
    const auto found = call_within<addrinfo*>(
        left(deadline),
        [host, port] {
            addrinfo hints{}, *found = nullptr;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_NUMERICSERV;
            return getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0 ? found : nullptr;
        },
        [](addrinfo* late) {
            if (late) freeaddrinfo(late);
        });
    return found.value_or(nullptr);
}

// A local socket by path; `abstract` for Linux's abstract namespace (a leading NUL).
int connect_local(const std::string& path, bool abstract, Deadline deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return connect_by(reinterpret_cast<const sockaddr*>(&address), length, deadline);
}

// What an answer read so far amounts to.
enum class Verdict { more, yes, no };

// What became of a request: a verdict, or none before the deadline, or the connection closed
// before one.
enum class Outcome { yes, no, late, closed };

// Sends the request, then reads until `judge` decides, the deadline passes or the server
// closes the connection.
template <class Judge>
Outcome ask(int fd, const void* request, size_t size, Deadline deadline, Judge judge) {
    if (send(fd, request, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return Outcome::closed;
    std::string answer;
    char chunk[4096];
    while (wait_for(fd, POLLIN, deadline)) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Outcome::closed;
        answer.append(chunk, static_cast<size_t>(n));
        const Verdict v = judge(answer);
        if (v != Verdict::more) return v == Verdict::yes ? Outcome::yes : Outcome::no;
    }
    return Outcome::late;
}

// `ask`, and the connection closed after it: whether the answer was yes.
template <class Judge>
bool exchange(int fd, const void* request, size_t size, Deadline deadline, Judge judge) {
    const bool answered = ask(fd, request, size, deadline, judge) == Outcome::yes;
    close(fd);
    return answered;
}

// A little-endian 16-bit number, as the X server answers a client that said 'l'.
uint16_t read16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

// A 32-bit number in the machine's own order, as Wayland sends them.
uint32_t read32(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, sizeof v);
    return v;
}

// The first 8 bytes of a connection setup reply: Failed (0) or Success (1) with the server's
// protocol version 11, or Authenticate (2).
Verdict judge_x(const std::string& answer) {
    if (answer.size() < 8) return Verdict::more;
    const int status = static_cast<unsigned char>(answer[0]);
    if (status == 2) return Verdict::yes;
    return (status == 0 || status == 1) && read16(answer, 2) == 11 ? Verdict::yes : Verdict::no;
}

bool ask_x(int fd, Deadline deadline) {
    if (fd < 0) return false;
    // Little-endian, protocol 11.1 (servers speak 11.0), no authorisation.
    const unsigned char setup[12] = {'l', 0, 11, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    return exchange(fd, setup, sizeof setup, deadline, judge_x);
}

// Events in answer to wl_display.get_registry (new object 2) and wl_display.sync (object 3):
// well-formed messages to those objects, up to the sync's wl_callback.done.
Verdict judge_wayland(std::string& answer) {
    while (answer.size() >= 8) {
        const uint32_t object = read32(answer, 0), word = read32(answer, 4);
        const uint32_t size = word >> 16, opcode = word & 0xFFFF;
        if (size < 8 || size % 4 != 0 || object < 1 || object > 3) return Verdict::no;
        if (object == 1 && opcode == 0) return Verdict::no;  // wl_display.error
        if (answer.size() < size) return Verdict::more;
        if (object == 3 && opcode == 0) return Verdict::yes;
        answer.erase(0, size);
    }
    return Verdict::more;
}

// Where a connection to an X server goes, as the authority file names it: a family
// (FamilyLocal with the host's name, FamilyInternet or FamilyInternet6 with the address) and the
// display's number in decimal.
constexpr uint16_t family_internet = 0, family_internet6 = 6, family_local = 256, family_wild = 65535;

struct Peer {
    uint16_t family = family_local;
    std::string address, number;
};

Peer local_peer(const std::string& number) {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return {family_local, name, number};
}

// The peer of a TCP address; the loopback counts as the local host, as X's clients take it.
Peer tcp_peer(const sockaddr* a, const std::string& number) {
    if (a->sa_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in*>(a)->sin_addr;
        if ((ntohl(in.s_addr) >> 24) == 127) return local_peer(number);
        return {family_internet, std::string(reinterpret_cast<const char*>(&in), 4), number};
    }
    const auto& in6 = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&in6)) return local_peer(number);
    if (IN6_IS_ADDR_V4MAPPED(&in6)) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        std::memcpy(&v4.sin_addr, in6.s6_addr + 12, 4);
        return tcp_peer(reinterpret_cast<const sockaddr*>(&v4), number);
    }
    return {family_internet6, std::string(reinterpret_cast<const char*>(&in6), 16), number};
}

// Each socket of the X server that `display` names (DISPLAY's form: [host]:number[.screen],
// local or TCP) connected in turn, and handed with its peer to `use` (a socket that could not
// be connected as -1) until it says yes; whether one did.
template <class Use>
bool each_x_socket(const char* display, Deadline deadline, Use use) {
    const std::string name = display ? display : "";
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = name.substr(0, colon), protocol;
    const char* digits = name.c_str() + colon + 1;
    char* after;
    const long number = std::strtol(digits, &after, 10);
    if (after == digits || number < 0 || number > 59535 || (*after && *after != '.')) return false;
    const std::string decimal = std::to_string(number);
    // A path to the server's socket, as some systems set it.
    if (!host.empty() && host[0] == '/') return use(connect_local(host, false, deadline), local_peer(decimal));
    if (const size_t slash = host.find('/'); slash != std::string::npos) {
        protocol = host.substr(0, slash);
        host = host.substr(slash + 1);
    }
    if (host.empty() || host == "unix" || protocol == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + decimal;
        if (use(connect_local(path, true, deadline), local_peer(decimal))) return true;
        return use(connect_local(path, false, deadline), local_peer(decimal));
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addrinfo* const found = look_up(host, 6000 + static_cast<int>(number), deadline);
    if (!found) return false;
    bool answered = false;
    for (const addrinfo* a = found; a && !answered && left(deadline) > 0; a = a->ai_next)
        answered = use(connect_by(a->ai_addr, a->ai_addrlen, deadline), tcp_peer(a->ai_addr, decimal));
    freeaddrinfo(found);
    return answered;
}

// The authority file's contents: XAUTHORITY, else ~/.Xauthority; empty where there is none.
// Read whole, up to a size no real one comes near.
std::string authority_file() {
    const char* named = std::getenv("XAUTHORITY");
    const char* home = std::getenv("HOME");
    const std::string path = named && *named ? named : home && *home ? std::string(home) + "/.Xauthority" : "";
    const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string contents;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0 && contents.size() <= (1 << 20))
        contents.append(chunk, static_cast<size_t>(n));
    close(fd);
    return n == 0 ? contents : "";
}

// The MIT-MAGIC-COOKIE-1 of the first entry of `authority` for the peer (its family and
// address, or any, and its display number, or any); empty where none matches.
std::string cookie_for(const std::string& authority, const Peer& peer) {
    size_t at = 0;
    auto field = [&](std::string& out) {
        if (authority.size() - at < 2) return false;
        const size_t n = static_cast<size_t>(static_cast<unsigned char>(authority[at]) << 8 |
                                             static_cast<unsigned char>(authority[at + 1]));
        if (authority.size() - at - 2 < n) return false;
        out = authority.substr(at + 2, n);
        at += 2 + n;
        return true;
    };
    while (authority.size() - at >= 2) {
        const uint16_t family = static_cast<uint16_t>(static_cast<unsigned char>(authority[at]) << 8 |
                                                      static_cast<unsigned char>(authority[at + 1]));
        at += 2;
        std::string address, number, name, data;
        if (!field(address) || !field(number) || !field(name) || !field(data)) return "";
        const bool here = family == family_wild || (family == peer.family && address == peer.address);
        if (here && (number.empty() || number == peer.number) && name == "MIT-MAGIC-COOKIE-1") return data;
    }
    return "";
}

// An X client's connection setup request, little-endian, protocol 11.0, with the peer's cookie
// where the authority file has one.
std::string setup_request(const std::string& authority, const Peer& peer) {
    const std::string cookie = cookie_for(authority, peer);
    const std::string name = cookie.empty() ? "" : "MIT-MAGIC-COOKIE-1";
    auto padded = [](std::string s) { return s.append((4 - s.size() % 4) % 4, '\0'); };
    std::string request = {'l',
                           0,
                           11,
                           0,
                           0,
                           0,
                           static_cast<char>(name.size()),
                           0,
                           static_cast<char>(cookie.size() & 0xFF),
                           static_cast<char>(cookie.size() >> 8),
                           0,
                           0};
    return request + padded(name) + padded(cookie);
}

}  // namespace

bool x_server_answers(const char* display, int timeout_ms) {
    const Deadline deadline = monotonic_ms() + timeout_ms;
    return each_x_socket(display, deadline, [deadline](int fd, const Peer&) { return ask_x(fd, deadline); });
}

int x_client_connection(const char* display, int timeout_ms) {
    const Deadline deadline = monotonic_ms() + timeout_ms;
    const std::string authority = authority_file();
    int held = -1;
    bool closed = true;
    // A server that resets as its last client leaves closes every connection it is still
    // setting up; one closed so before an answer is made again, up to three times in all.
    for (int tries = 0; held < 0 && closed && tries < 3 && left(deadline) > 0; ++tries) {
        closed = false;
        each_x_socket(display, deadline, [&](int fd, const Peer& peer) {
            if (fd < 0) return false;
            const std::string request = setup_request(authority, peer);
            const Outcome o = ask(fd, request.data(), request.size(), deadline, [](const std::string& answer) {
                if (answer.size() < 8) return Verdict::more;
                return answer[0] == 1 ? Verdict::yes : Verdict::no;
            });
            if (o == Outcome::yes) {
                held = fd;
                return true;
            }
            closed = closed || o == Outcome::closed;
            close(fd);
            return false;
        });
    }
    return held;
}

bool wayland_server_answers(const char* name, const char* runtime_dir, int timeout_ms) {
    const Deadline deadline = monotonic_ms() + timeout_ms;
    if (!name || !*name) return false;
    std::string path = name;
    if (path[0] != '/') {
        if (!runtime_dir || !*runtime_dir) return false;
        path = std::string(runtime_dir) + "/" + path;
    }
    const int fd = connect_local(path, false, deadline);
    if (fd < 0) return false;
    const uint32_t request[6] = {1, 12u << 16 | 1, 2, 1, 12u << 16 | 0, 3};
    return exchange(fd, request, sizeof request, deadline, judge_wayland);
}

const char* answering_display() {
    static const char* answer = nullptr;
    static bool asked = false;
    if (!asked) {
        asked = true;
        // One deadline for both: a start pays for at most one server that says nothing.
        const Deadline deadline = monotonic_ms() + display_timeout_ms;
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (display && *display && x_server_answers(display, left(deadline)))
            answer = "x11";
        else if (wayland && *wayland && wayland_server_answers(wayland, std::getenv("XDG_RUNTIME_DIR"), left(deadline)))
            answer = "wayland";
    }
    return answer;
}

}  // namespace dravenok
