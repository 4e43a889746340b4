// A run of the program on its host: its outputs opened first, the keyboard hooked
// to the host's key wait, fatal signals caught (the trace written out and the terminal given
// back from their handler), and the host closed whatever way it ends.
#pragma once

#include "app/settings.h"
#include "hosts/host.h"

namespace dravenok {

// Runs `entry` on `host`, the program's settings at `settings.initial`, and returns the exit
// status: what `entry` returned, or the status passed to `exit` (2 when the host cannot
// open). Every output the settings name is opened before the host: 5 at once when one cannot
// be, 2 for one that would go into the terminal host's screen (`settings.host`). What the
// program printed reaches standard output after the host has given the terminal back.
int run_program(const Settings& settings, const Host& host, int (*entry)());

}  // namespace dravenok
