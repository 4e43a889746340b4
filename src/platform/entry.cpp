// The process entry: reads the settings, then runs the program on its host.
#include <cstdio>
#include <string>

#include "control/control.h"
#include "platform/runtime.h"

int main() {
    std::string error;
    if (!dravenok::read_settings(dravenok::settings, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return dravenok::run_program(dravenok::main);
}
