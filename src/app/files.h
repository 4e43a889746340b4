// Where the program's own files are, found from the program's location rather than from the
// current directory, so that a build directory, a copy of it and an installed program behave
// the same; and the folder where the user's pictures go.
#pragma once

#include <string>
#include <vector>

namespace dravenok {

// The directory that holds the running program's file (/proc/self/exe), without a trailing
// slash; empty where the system does not say (the web page).
std::string program_dir();

// The directories where the host modules are looked for, in order: beside the program, then
// its installed place ../lib/dravenok.
std::vector<std::string> module_dirs();

// The directories of the program's data files (the small font), in order: beside the program,
// then ../share/dravenok. The current directory comes after them, as the graphics library's
// own path.
std::vector<std::string> data_dirs();

// The folder for the user's pictures (screenshots, recordings): `chosen` when it is set
// (created when missing); else $XDG_PICTURES_DIR, the pictures folder of the user's
// user-dirs.dirs, or ~/Pictures, whichever is first a directory; else the current directory.
std::string pictures_dir(const std::string& chosen);

}  // namespace dravenok
