// What must hold after any run of the program, whatever keys it was given: the exit status is
// one of the ways out a key stream can reach, the model and the unit lengths are finite, the
// text cursor is on the screen, and a picture left in graphics mode is exactly the bare
// start-up for the current settings with one drawing of the current model on it.
// Shared by the fuzz target and the soak benchmark.
#pragma once

#include <string>

#include "pc/graphics.h"

namespace dravenok::fuzz {

// Checks the state a run left behind, given its exit status and the adapter it ran with;
// returns what is broken, or an empty string. Redraws the picture to compare it.
std::string broken_invariant(int status, Adapter adapter);

}  // namespace dravenok::fuzz
