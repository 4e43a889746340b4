// Another user's module, as the module tests swap it in: its constructor leaves a line in the
// file that INTRUDER_MARK names, so that a test sees whether it ever ran.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void leave_mark() {
    const char* mark = std::getenv("INTRUDER_MARK");
    const int fd = mark ? open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666) : -1;
    if (fd < 0) return;
    if (write(fd, "ran\n", 4) != 4) {}
    close(fd);
}

}  // namespace
