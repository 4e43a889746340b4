// The folder for the window's pictures.
#include "hosts/pictures.h"

#include <sys/stat.h>

#include <cstdlib>

namespace dravenok {

// Takes the first variable that is set and not empty, without checking that the folder exists;
// only the fallback under HOME must already be a directory to be chosen.
std::string pictures_folder() {
    for (const char* name : {"DRAVENOK_SCREENSHOTS", "XDG_PICTURES_DIR"})
        if (const char* v = std::getenv(name); v && *v) return v;
    if (const char* home = std::getenv("HOME"); home && *home) {
        const std::string pictures = std::string(home) + "/Pictures";
        struct stat st;
        if (stat(pictures.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return pictures;
    }
    return ".";
}

}  // namespace dravenok
