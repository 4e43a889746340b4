// The option a misspelt one was likely meant for, by its spelling. The native program has a
// command line to misspell; the web page, whose settings come from its link, has none, and
// its build takes a file that guesses nothing.
#pragma once

#include <getopt.h>

#include <string>

namespace dravenok {

// The long options of `options` nearest to `text` (an option's name without "--"), within two
// edits (one for a name of four letters or fewer, none below three), as "--host" or
// "--scale or --screenshots"; empty when none is near.
std::string nearest_options(const option* options, const std::string& text);

}  // namespace dravenok
