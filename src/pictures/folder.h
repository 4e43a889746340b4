// The folder where the user's pictures go (the window's screenshots and recordings), found
// the way the desktop's own programs find it, and the numbered names they take in it.
#pragma once

#include <string>

#include "system/files.h"

namespace dravenok {

// The folder for the user's pictures (screenshots, recordings), as an absolute path: `chosen`
// when it is set (created when missing); else $XDG_PICTURES_DIR, the pictures folder of the
// user's user-dirs.dirs, or ~/Pictures, whichever is first a directory; else the home folder
// ($HOME, else the password database's), never the current directory.
std::string pictures_dir(const std::string& chosen);

// Creates `dir`/dravenok-NNNN.`extension` with the first number from 0001 whose name is free,
// as a new file (system/files.h: exclusively, never through a symbolic link), so that nothing
// already there is written over. Its path in `path`; the error EEXIST when all 9999 names are
// taken.
Opened create_numbered(const std::string& dir, const char* extension, std::string& path);

}  // namespace dravenok
