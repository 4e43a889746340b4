// The small run-time library pieces the program calls: exit, printf, tolower and the keyboard
// read. The PC knows nothing of what shows it: the keyboard read asks a hook that whoever runs
// the program installs first, and printf's output waits in memory until that runner takes it.
#pragma once

#include <string>

namespace dravenok {

// The thrown form of `exit`: whoever runs the program catches it and ends the run with
// `status`, after giving back its screen.
struct ProgramExit {
    int status;
};

// The run-time library's exit: ends the program with this status.
[[noreturn]] void exit(int status);

// The run-time library's printf. Its output is kept until take_printed() fetches it, so that
// it reaches standard output only once the screen has been given back.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Everything printf wrote since the last call; the store is empty afterwards.
std::string take_printed();

// The run-time library's tolower, in the PC's C locale: only "A" to "Z" change.
int tolower(int c);

// The keyboard: blocks for the next key value 0-255 (a character code, or 0 and then a scan
// code). It may also end the program through `exit` when no key will ever come.
using KeyboardRead = int (*)();
// Installs the keyboard read; until one is installed every read ends the program (3).
void set_keyboard(KeyboardRead read);
// The next key from the installed keyboard read.
int read_keyboard();

}  // namespace dravenok
