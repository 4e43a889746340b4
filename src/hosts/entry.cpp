// The process entry: reads the settings, then runs the program on its host.
#include <cstdio>
#include <string>

#include "hosts/run.h"
#include "program/program.h"

int main() {
    dravenok::Settings settings;
    std::string error;
    if (!dravenok::read_settings(settings, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return dravenok::run_program(settings, dravenok::main);
}
