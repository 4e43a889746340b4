// Loading a module of the native program from where its files are.
#include "app/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

#include "app/files.h"

namespace dravenok {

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
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module) {
            if (const void* object = dlsym(module, symbol)) return object;
            error = failed + path + ": " + dlerror();
            return nullptr;
        }
        const std::string why = dlerror();
        if (access(path.c_str(), F_OK) == 0) {
            error = failed + why;
            return nullptr;
        }
        missing += (missing.empty() ? "" : "; ") + why;
    }
    error = failed + missing;
    return nullptr;
}

}  // namespace dravenok
