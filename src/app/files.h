// Where the program's own files are, found from the program's location rather than from the
// current directory, so that a build directory, a copy of it and an installed program behave
// the same.
#pragma once

#include <string>
#include <vector>

namespace dravenok {

// The directory that holds the running program's file (/proc/self/exe), without a trailing
// slash; empty where the system does not say (the web page).
std::string program_dir();

// The directories where the modules are looked for, in order: beside the program, then, for
// a program in a bin/ directory, its installed place ../lib/dravenok.
std::vector<std::string> module_dirs();

// The directories of the program's data files (the small font), in order: beside the program,
// then ../share/dravenok. The current directory comes after them, as the graphics library's
// own path.
std::vector<std::string> data_dirs();

}  // namespace dravenok
