// The native program's process entry: reads the command line and the settings, chooses and
// loads the host, then runs the program on it with its files found from the program's own place.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/files.h"
#include "app/run.h"
#include "app/select.h"
#include "pc/graphics.h"
#include "program/program.h"

namespace {

// Standard input, output and error that are closed get /dev/null, so that no file the program
// opens takes their numbers (a recording on descriptor 2 would get every message). Each is
// opened the other way round, so that reading or writing it still fails as on a closed one.
void fill_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

// --help and --version: 0 when the whole text reached standard output, else 1.
int print(const std::string& text) {
    const bool written = std::fputs(text.c_str(), stdout) >= 0;
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    fill_closed_standard_descriptors();
    dravenok::Settings settings;
    dravenok::Request request;
    std::string error;
    if (!dravenok::read_settings(argc, argv, settings, request, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (request == dravenok::Request::help) return print(dravenok::help_text());
    if (request == dravenok::Request::version) return print(std::string("dravenok ") + DRAVENOK_VERSION + "\n");
    dravenok::HostName chosen;
    const dravenok::Host* host = settings.host ? dravenok::find_host(*settings.host, settings.host_from, error)
                                               : dravenok::default_host(&chosen);
    if (!settings.host) settings.host = chosen;  // the run's outputs are checked against it
    if (!host) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    dravenok::set_font_dirs(dravenok::data_dirs());
    return dravenok::run_program(settings, *host, dravenok::main);
}
