// The process's plumbing linked alone: its library needs nothing of the program's rooms. A
// held report waits until it is released, a failed output is taken once, and a whole write
// arrives whole.
#include <unistd.h>

#include <cstring>

#include "system/report.h"
#include "system/writes.h"

int main() {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0 || dup2(pipe_ends[1], STDERR_FILENO) < 0) return 1;
    dravenok::hold_reports(true);
    dravenok::report("held %d", 1);
    dravenok::hold_reports(false);
    dravenok::note_failed_output();
    const bool once = dravenok::take_failed_output() && !dravenok::take_failed_output();
    if (dravenok::write_all(STDERR_FILENO, "whole\n", 6) != 0) return 1;
    char got[32] = {};
    const ssize_t n = read(pipe_ends[0], got, sizeof got - 1);
    return once && n == 13 && std::strcmp(got, "held 1\nwhole\n") == 0 && dravenok::last_report() == "held 1" ? 0 : 1;
}
