// Program control: the entry point with its command loop, and the help and settings screen.
#pragma once

namespace dravenok {

// The program: unit lengths, the help screen and the picture, then one command per key until
// Esc. Returns the exit status, 0.
int main();

// The help and settings screen, then (after Enter) the graphics picture. Esc there ends the
// program with status 0.
void init();

}  // namespace dravenok
