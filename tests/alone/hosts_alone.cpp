// The hosts every build has linked with the keys, the pictures, the PC and the system alone:
// no process above them. The headless host gives its input's bytes as key values, then the
// end of the input; end_run_now runs what was installed for it, then ends with its status, and
// with nothing installed ends with it at once.
#include <sys/wait.h>
#include <unistd.h>

#include "hosts/host.h"

namespace {
int said = -1;  // the end of a pipe that the installed hook writes to
void say_status(int status) {
    const char c = static_cast<char>(status);
    if (write(said, &c, 1) != 1) _exit(1);
}
}  // namespace

int main() {
    const unsigned char keys[] = {0, 72, 27};
    dravenok::set_headless_input(keys, sizeof keys);
    const dravenok::Host& h = dravenok::host_headless;
    if (!h.open(dravenok::HostOptions{})) return 1;
    const int a = h.wait_key(), b = h.wait_key(), c = h.wait_key(), end = h.wait_key();
    h.close();
    if (a != 0 || b != 72 || c != 27 || end != dravenok::key_end_of_input) return 1;

    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return 1;
    said = pipe_ends[1];
    const auto ends_with = [](int status) {
        const pid_t child = fork();
        if (child == 0) dravenok::end_run_now(status);
        int got = 0;
        return waitpid(child, &got, 0) == child && WIFEXITED(got) && WEXITSTATUS(got) == status;
    };
    if (!ends_with(6)) return 1;  // nothing installed
    dravenok::set_end_run(say_status);
    if (!ends_with(4)) return 1;
    char heard = 0;
    close(pipe_ends[1]);
    return read(pipe_ends[0], &heard, 1) == 1 && heard == 4 ? 0 : 1;
}
