// A run of the program on its host: the trace and the snapshots opened, the keyboard hooked
// to the host's key wait, fatal signals caught (the trace written out and the terminal given
// back from their handler), and the host closed whatever way it ends.
#pragma once

#include "app/settings.h"

namespace dravenok {

// Runs `entry` on `settings.host`, the program's settings at `settings.initial`, and returns the exit status: what `entry` returned, or the
// status passed to `exit` (2 when the host cannot open). What the program printed reaches
// standard output after the host has given the terminal back.
int run_program(const Settings& settings, int (*entry)());

// Ends the process at once with `status`, from inside a host's library where no exception may
// pass (a lost display): the held reports, the trace and what the program printed are written
// out first.
[[noreturn]] void end_run_now(int status);

}  // namespace dravenok
