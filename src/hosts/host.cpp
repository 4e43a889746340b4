// The hooks of the seam that the process installs at start, so that a host calls nothing
// above it: what the process writes out before a host ends it at once.
#include "hosts/host.h"

#include <unistd.h>

namespace dravenok {
namespace {

EndRun end_run = nullptr;

}  // namespace

void set_end_run(EndRun end) { end_run = end; }

void end_run_now(int status) {
    if (end_run) end_run(status);
    _exit(status);
}

}  // namespace dravenok
