// The folder where the user's pictures go (the window's screenshots and recordings), found
// the way the desktop's own programs find it.
#pragma once

#include <string>

namespace dravenok {

// The folder for the user's pictures (screenshots, recordings), as an absolute path: `chosen`
// when it is set (created when missing); else $XDG_PICTURES_DIR, the pictures folder of the
// user's user-dirs.dirs, or ~/Pictures, whichever is first a directory; else the home folder
// ($HOME, else the password database's), never the current directory.
std::string pictures_dir(const std::string& chosen);

}  // namespace dravenok
