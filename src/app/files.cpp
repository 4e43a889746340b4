// The program's own files from its location, and the user's pictures folder.
#include "app/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace dravenok {
namespace {

bool is_directory(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory above `dir` ("/usr" for "/usr/bin"; "" for a directory at the root).
std::string parent(const std::string& dir) { return dir.substr(0, dir.rfind('/')); }

// The directory beside the program and the one its installation keeps beside bin/.
std::vector<std::string> own_dirs(const char* installed) {
    const std::string dir = program_dir();
    if (dir.empty()) return {};
    return {dir, parent(dir) + installed};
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

std::string program_dir() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    exe[n] = '\0';
    const std::string path(exe);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> module_dirs() { return own_dirs("/lib/dravenok"); }

std::vector<std::string> data_dirs() { return own_dirs("/share/dravenok"); }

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

}  // namespace dravenok
