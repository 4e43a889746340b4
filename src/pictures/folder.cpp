// Where the user's pictures go: screenshots and recordings made from the window.
#include "pictures/folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace dravenok {
namespace {

bool is_directory(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The pictures folder named in user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures" or an
// absolute path, as the desktop's user-dirs tools write it.
std::string user_dirs_pictures(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string file = (config && *config == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::ifstream in(file);
    const std::string key = "XDG_PICTURES_DIR=\"";
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size(), key) != 0 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return "";
}

}  // namespace

std::string pictures_dir(const std::string& chosen) {
    if (!chosen.empty()) {
        mkdir(chosen.c_str(), 0777);  // a failure shows when the picture is written
        return chosen;
    }
    if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && is_directory(xdg)) return xdg;
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        if (const std::string dir = user_dirs_pictures(home); is_directory(dir)) return dir;
        if (const std::string dir = std::string(home) + "/Pictures"; is_directory(dir)) return dir;
    }
    return ".";
}

int create_numbered(const std::string& dir, const char* extension, std::string& path) {
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/dravenok-%04d.%s", n, extension);
        path = dir + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace dravenok
