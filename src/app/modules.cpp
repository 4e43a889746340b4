// Loading a module of the native program from where its files are, and only a file that nobody
// but root and the user running it can change: a module's constructor runs as that user. The
// file is checked and loaded as one: each directory from the root is opened in turn without
// following a link, the module is checked on its open descriptor and loaded from that
// descriptor (/proc/self/fd), so that nothing renamed or swapped in meanwhile is what runs.
#include "app/modules.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/files.h"

namespace dravenok {
namespace {

bool trusted_owner(uid_t uid) { return uid == 0 || uid == geteuid(); }

// Whether the group `gid` is the user's own: their primary group, with no other user among
// its members nor having it as their primary group (the whole password database is walked).
bool private_group(gid_t gid) {
    const uid_t uid = geteuid();
    const passwd* user = getpwuid(uid);
    if (!user || user->pw_gid != gid) return false;
    const std::string name = user->pw_name;
    const group* g = getgrgid(gid);
    if (!g) return false;
    for (char** member = g->gr_mem; *member; ++member)
        if (name != *member) return false;
    bool alone = true;
    setpwent();
    while (const passwd* other = getpwent())
        if (other->pw_gid == gid && other->pw_uid != uid) alone = false;
    endpwent();
    return alone;
}

// Why the file `st` may be changed by a user other than root and the user running, or null.
const char* writable_by_others(const struct stat& st) {
    if (st.st_mode & S_IWOTH) return "is writable by every user";
    if ((st.st_mode & S_IWGRP) && !private_group(st.st_gid)) return "is writable by its group";
    return nullptr;
}

// Why the directory `dir` lets another user change an entry of root's or the user's, or null
// when it does not: writable by nobody else, or sticky (/tmp), where no one else may rename
// or remove another's entry.
const char* open_to_others(const struct stat& dir) {
    if (dir.st_mode & S_ISVTX) return nullptr;
    return writable_by_others(dir);
}

// Why the module file `st` is no module the user could trust, or null.
const char* untrusted_file(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "is a symbolic link";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    return writable_by_others(st);
}

// The module file at the absolute `path`, opened (O_PATH) from the root one name at a time,
// none of them followed as a link: the root and each entry owned by root or the user, each in
// a directory that lets nobody else change it. A descriptor of the checked file; else -1, with
// `missing` true when a name on the way cannot be opened (said in `why` in the loader's
// words), else the reason in `why`.
int open_checked(const std::string& path, bool& missing, std::string& why) {
    int dir = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat dir_st;
    if (dir < 0 || fstat(dir, &dir_st) != 0) {
        if (dir >= 0) close(dir);
        why = ": the root directory cannot be opened";
        return -1;
    }
    if (!trusted_owner(dir_st.st_uid)) {
        close(dir);
        why = ": its directory / is owned by another user";
        return -1;
    }
    for (size_t start = 1;;) {
        const size_t end = path.find('/', start);
        const bool last = end == std::string::npos;
        const std::string name = path.substr(start, last ? std::string::npos : end - start);
        if (name.empty() && !last) {  // a doubled slash
            start = end + 1;
            continue;
        }
        const std::string dir_path = start == 1 ? "/" : path.substr(0, start - 1);
        const int fd = openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            missing = true;
            why = std::string(": cannot open shared object file: ") + std::strerror(errno);
            if (fd >= 0) close(fd);
            close(dir);
            return -1;
        }
        close(dir);
        const std::string here = last ? path : path.substr(0, end);
        const char* problem = nullptr;
        if (!trusted_owner(st.st_uid)) {
            why = (last ? " " : ": its directory " + here + " ") + "is owned by another user";
        } else if ((problem = open_to_others(dir_st))) {
            why = ": its directory " + dir_path + " " + problem;
        } else if (!last && S_ISLNK(st.st_mode)) {
            why = ": its directory " + here + " is a symbolic link";
        } else if (!last && !S_ISDIR(st.st_mode)) {
            why = ": " + here + " is not a directory";
        } else if (last && (problem = untrusted_file(st))) {
            why = std::string(" ") + problem;
        }
        if (!why.empty()) {
            close(fd);
            return -1;
        }
        if (last) return fd;
        dir = fd;
        dir_st = st;
        start = end + 1;
    }
}

// Whether /proc/self/fd/N names the file open as `fd`, as procfs makes it.
bool proc_names(int fd, const std::string& proc_path) {
    struct statfs fs;
    struct stat by_path, by_fd;
    return statfs("/proc/self/fd", &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC &&
           stat(proc_path.c_str(), &by_path) == 0 && fstat(fd, &by_fd) == 0 && by_path.st_dev == by_fd.st_dev &&
           by_path.st_ino == by_fd.st_ino;
}

// The loader's last error, with the module's own path where it names /proc's.
std::string loader_error(const std::string& proc_path, const std::string& path) {
    std::string error = dlerror();
    if (error.compare(0, proc_path.size(), proc_path) == 0) error.replace(0, proc_path.size(), path);
    return error;
}

}  // namespace

const void* load_module(const char* name, const char* symbol, const std::string& what, std::string& error) {
    const std::vector<std::string> dirs = module_dirs();
    if (dirs.empty()) {
        error = "dravenok: the program's own location cannot be read";
        return nullptr;
    }
    const std::string failed = "dravenok: " + what + " cannot be loaded: ";
    std::string missing;
    for (const std::string& dir : dirs) {
        const std::string path = dir + "/dravenok-" + name + ".so";
        bool absent = false;
        std::string why;
        const int fd = open_checked(path, absent, why);
        if (absent) {
            missing += (missing.empty() ? "" : "; ") + path + why;
            continue;
        }
        if (fd < 0) {
            error = failed + path + why;
            return nullptr;
        }
        // The descriptor stays open while the module is loaded, for ever: the loader knows a
        // module by its name too, and a number used again would be taken for this module.
        const std::string proc_path = "/proc/self/fd/" + std::to_string(fd);
        if (!proc_names(fd, proc_path)) {
            close(fd);
            error = failed + path + ": /proc is not mounted, and a module is loaded only from its open file there";
            return nullptr;
        }
        void* module = dlopen(proc_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            error = failed + loader_error(proc_path, path);
            close(fd);
            return nullptr;
        }
        if (const void* object = dlsym(module, symbol)) return object;
        error = failed + loader_error(proc_path, path);
        return nullptr;
    }
    error = failed + missing;
    return nullptr;
}

}  // namespace dravenok
