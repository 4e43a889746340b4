// Where the window puts the pictures a user asks for (its recordings).
#pragma once

#include <string>

namespace dravenok {

// DRAVENOK_SCREENSHOTS when set, else $XDG_PICTURES_DIR, else ~/Pictures where it is a
// directory, else the current directory (".").
std::string pictures_folder();

}  // namespace dravenok
