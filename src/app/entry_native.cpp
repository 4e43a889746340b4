// The native program's process entry: reads the command line and the settings, chooses and
// loads the host, then runs the program on it with its files found from the program's own place.
#include <cstdio>
#include <string>

#include "app/files.h"
#include "app/run.h"
#include "app/select.h"
#include "pc/graphics.h"
#include "program/program.h"

int main(int argc, char* argv[]) {
    dravenok::Settings settings;
    dravenok::Request request;
    std::string error;
    if (!dravenok::read_settings(argc, argv, settings, request, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (request == dravenok::Request::help) {
        std::fputs(dravenok::help_text().c_str(), stdout);
        return 0;
    }
    if (request == dravenok::Request::version) {
        std::printf("dravenok %s\n", DRAVENOK_VERSION);
        return 0;
    }
    const dravenok::Host* host = settings.host ? dravenok::find_host(*settings.host, error) : dravenok::default_host();
    if (!host) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    dravenok::set_font_dirs(dravenok::data_dirs());
    return dravenok::run_program(settings, *host, dravenok::main);
}
