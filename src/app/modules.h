// The native program's modules: the window and the terminal hosts, each a shared object
// loaded only when it is needed, so that no other run pays for loading its libraries.
#pragma once

#include <string>

namespace dravenok {

// The object `symbol` of the module dravenok-NAME.so from the program's module directories
// (beside it, then its installed place), loaded from the very file checked; null with a line
// naming `what` in `error`: for the first module file that is there but that someone other
// than root and the user could change or swap (a link on the way; the file or a directory
// from the root owned by another user, or writable by others), or that does not load (the
// loader's message), else for every place it was looked for.
const void* load_module(const char* name, const char* symbol, const std::string& what, std::string& error);

}  // namespace dravenok
