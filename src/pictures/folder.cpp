// Where the user's pictures go: screenshots and recordings made from the window, always as an
// absolute path.
#include "pictures/folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    // Read with stdio: a file stream would link the C++ library's locales into the program.
    FILE* in = std::fopen(file.c_str(), "re");
    if (!in) return "";
    const std::string key = "XDG_PICTURES_DIR=\"";
    std::string found;
    char* text = nullptr;
    size_t size = 0;
    for (ssize_t n; found.empty() && (n = getline(&text, &size, in)) >= 0;) {
        std::string line(text, static_cast<size_t>(n));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.compare(0, key.size(), key) != 0 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') found = value;
    }
    std::free(text);
    std::fclose(in);
    return found;
}

// `dir` as an absolute path: resolved where it exists, else under the current directory.
std::string absolute(const std::string& dir) {
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved)) return resolved;
    if (dir[0] == '/') return dir;
    char here[PATH_MAX];
    return getcwd(here, sizeof here) ? std::string(here) + "/" + dir : dir;
}

// $HOME, else the home of the user's entry in the password database.
std::string home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    if (const passwd* p = getpwuid(getuid()); p && p->pw_dir && *p->pw_dir == '/') return p->pw_dir;
    return "/";
}

}  // namespace

std::string pictures_dir(const std::string& chosen) {
    if (!chosen.empty()) {
        mkdir(chosen.c_str(), 0777);  // a failure shows when the picture is written
        return absolute(chosen);
    }
    if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && is_directory(xdg)) return absolute(xdg);
    const std::string home = home_dir();
    if (const std::string dir = user_dirs_pictures(home); is_directory(dir)) return absolute(dir);
    if (const std::string dir = home + "/Pictures"; is_directory(dir)) return absolute(dir);
    // Never the current directory: started from a desktop entry, that is / for most.
    return absolute(home);
}

Opened create_numbered(const std::string& dir, const char* extension, std::string& path) {
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "dravenok-%04d.%s", n, extension);
        path = dir + (dir.ends_with('/') ? "" : "/") + name;
        const Opened out = open_output(AT_FDCWD, path.c_str(), Output::new_file);
        if (out.fd >= 0 || out.error != EEXIST) return out;
    }
    return Opened{-1, EEXIST, std::strerror(EEXIST)};
}

}  // namespace dravenok
