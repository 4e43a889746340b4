// The program's own files, found from its location.
#include "app/files.h"

#include <unistd.h>

namespace dravenok {
namespace {

// The directory above `dir` ("/usr" for "/usr/bin"; "" for a directory at the root).
std::string parent(const std::string& dir) { return dir.substr(0, dir.rfind('/')); }

// The directory beside the program and the one its installation keeps beside bin/.
std::vector<std::string> own_dirs(const char* installed) {
    const std::string dir = program_dir();
    if (dir.empty()) return {};
    return {dir, parent(dir) + installed};
}

bool in_bin(const std::string& dir) { return dir.size() >= 4 && dir.compare(dir.size() - 4, 4, "/bin") == 0; }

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

std::vector<std::string> module_dirs() {
    const std::string dir = program_dir();
    if (dir.empty()) return {};
    if (!in_bin(dir)) return {dir};
    return {dir, parent(dir) + "/lib/dravenok"};
}

std::vector<std::string> data_dirs() { return own_dirs("/share/dravenok"); }

}  // namespace dravenok
