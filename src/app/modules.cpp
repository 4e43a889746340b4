// Loading a module of the native program from where its files are, and only from a place
// that nobody but root and the user running it can change: a module's constructor runs as
// that user, so a module someone else could have put there is refused.
#include "app/modules.h"

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/files.h"

namespace dravenok {
namespace {

// Whether the group `gid` is the user's own private group: named like the user, the user's
// primary group, and no other member listed (how Debian's adduser makes them).
bool own_private_group(gid_t gid) {
    const passwd* user = getpwuid(geteuid());
    if (!user || user->pw_gid != gid) return false;
    const std::string name = user->pw_name;
    const group* g = getgrgid(gid);
    if (!g || name != g->gr_name) return false;
    for (char** member = g->gr_mem; *member; ++member)
        if (name != *member) return false;
    return true;
}

// Why `st` (a module or its directory) cannot be trusted, or null when it can: owned by root
// or the user, writable by no other user. Group write is accepted only for the user's own
// private group, where a umask of 002 puts it on every file the user makes.
const char* untrusted(const struct stat& st) {
    if (st.st_uid != 0 && st.st_uid != geteuid()) return "is owned by another user";
    if (st.st_mode & S_IWOTH) return "is writable by every user";
    if ((st.st_mode & S_IWGRP) && !own_private_group(st.st_gid)) return "is writable by its group";
    return nullptr;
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
        struct stat file, folder;
        if (stat(path.c_str(), &file) != 0) {
            missing += (missing.empty() ? "" : "; ") + path + ": cannot open shared object file: " + std::strerror(errno);
            continue;
        }
        const char* why = nullptr;
        if (stat(dir.c_str(), &folder) != 0 || (why = untrusted(folder))) {
            error = failed + path + ": its directory " + dir + " " + (why ? why : "cannot be read");
            return nullptr;
        }
        why = S_ISREG(file.st_mode) ? untrusted(file) : "is not a regular file";
        if (why) {
            error = failed + path + " " + why;
            return nullptr;
        }
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            error = failed + dlerror();
            return nullptr;
        }
        if (const void* object = dlsym(module, symbol)) return object;
        error = failed + path + ": " + dlerror();
        return nullptr;
    }
    error = failed + missing;
    return nullptr;
}

}  // namespace dravenok
