// A run of the program on its host: the trace and the snapshots opened, the keyboard hooked
// to the host's key wait, fatal signals caught, and the host closed whatever way it ends.
#pragma once

#include "hosts/settings.h"

namespace dravenok {

// Runs `entry` on `settings.host`, the program's settings at `settings.initial`, and returns the exit status: what `entry` returned, or the
// status passed to `exit` (2 when the host cannot open). What the program printed reaches
// standard output after the host has given the terminal back.
int run_program(const Settings& settings, int (*entry)());

}  // namespace dravenok
