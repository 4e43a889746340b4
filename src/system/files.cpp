// Opening files the one safe way: O_NOFOLLOW where a file is made, O_NONBLOCK at every
// opening, the kind checked on the descriptor itself (fstat), the lock taken before anything
// of the file is changed.
#include "system/files.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "system/report.h"

namespace dravenok {

const char* const in_use_by_another_run = "in use by another run";

namespace {

// Whether `st` is /dev/tty (5, 0): the controlling terminal, whichever it is.
bool controlling_terminal(const struct stat& st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(5, 0); }

Opened failed(int fd, int error, const char* reason) {
    if (fd >= 0) close(fd);
    return Opened{-1, error, reason};
}

// The reason of an opening of `path` that failed with `error`. ENXIO is a pipe with no reader,
// or /dev/tty (5, 0) in a process without a controlling terminal.
const char* opening_failure(int dir, const char* path, int error) {
    struct stat st;
    const bool known = error == ENXIO && fstatat(dir, path, &st, 0) == 0;
    if (known && S_ISFIFO(st.st_mode)) return "a pipe that nobody reads";
    if (known && controlling_terminal(st)) return "the program has no controlling terminal";
    if (error == ELOOP) return "a symbolic link, which is not followed";
    return std::strerror(error);
}

// The descriptor that `path` names when it is one of the names for a descriptor the program
// was given (- for standard output, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N for its own
// PID: what a shell's process substitution passes), else -1. Such a file is taken as it is
// given, sharing its offset, as a shell takes these names.
int given_descriptor(const std::string& path) {
    if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    const std::string pid = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& dir : {std::string("/dev/fd/"), std::string("/proc/self/fd/"), pid}) {
        if (path.compare(0, dir.size(), dir) != 0 || path.size() == dir.size() || path.size() > dir.size() + 9)
            continue;
        int fd = 0;
        for (size_t i = dir.size(); i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9') return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

}  // namespace

void refuse_output(const char* what, const char* cannot, const char* path, const char* reason) {
    if (reason == in_use_by_another_run)
        report("dravenok: %s %s is in use by another run", what, path);
    else
        report("dravenok: %s %s: %s", cannot, path, reason);
    note_failed_output();
}

bool lock_for_run(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return false;
    return true;
}

Opened open_output(int dir, const char* path, Output kind, bool lock) {
    if (const int given = kind == Output::stream && dir == AT_FDCWD ? given_descriptor(path) : -1; given >= 0) {
        const int fd = fcntl(given, F_DUPFD_CLOEXEC, 3);
        return fd >= 0 ? Opened{fd, 0, nullptr, true} : failed(-1, errno, std::strerror(errno));
    }
    const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
    int fd = openat(dir, path, flags | O_CREAT | O_NOFOLLOW | (kind == Output::new_file ? O_EXCL : 0), 0666);
    bool linked = false;
    if (fd < 0 && errno == ELOOP && kind == Output::stream) {
        // A link to a device or a pipe (/dev/stdout, /proc/self/fd/N, a process substitution):
        // followed, since nothing is made through it.
        fd = openat(dir, path, flags);
        if (fd < 0) return failed(-1, errno, opening_failure(dir, path, errno == ENOENT ? ELOOP : errno));
        linked = true;
    }
    if (fd < 0) return failed(-1, errno, opening_failure(dir, path, errno));
    struct stat st;
    if (fstat(fd, &st) != 0) return failed(fd, errno, std::strerror(errno));
    const bool regular = S_ISREG(st.st_mode) && !linked;
    const bool stream = S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode);
    if (!regular && !(kind == Output::stream && stream)) {
        if (linked) return failed(fd, ELOOP, opening_failure(dir, path, ELOOP));
        return failed(fd, EINVAL,
                      kind == Output::stream ? "not a regular file, a pipe or a device" : "not a regular file");
    }
    if (lock && regular && !lock_for_run(fd)) return failed(fd, EWOULDBLOCK, in_use_by_another_run);
    if (regular && kind != Output::new_file && ftruncate(fd, 0) != 0) return failed(fd, errno, std::strerror(errno));
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // a reader that is slow holds the program up
    return Opened{fd, 0, nullptr};
}

long long line_start(int fd) { return lseek(fd, 0, SEEK_CUR); }

void cut_back(int fd, long long start, const char* data) {
    struct stat st;
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (start < 0 || end < start || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != end) return;
    off_t whole = end;
    while (whole > start && data[whole - start - 1] != '\n') --whole;
    if (whole < end && ftruncate(fd, whole) == 0) lseek(fd, whole, SEEK_SET);
}

bool is_standard_output(const char* path) {
    struct stat out, named;
    const int given = given_descriptor(path);
    if (given == STDOUT_FILENO) return true;
    if (given >= 0 ? fstat(given, &named) != 0 : stat(path, &named) != 0) return false;
    if (controlling_terminal(named)) return true;
    return fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

int open_input(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

}  // namespace dravenok
