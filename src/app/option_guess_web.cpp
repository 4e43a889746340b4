// The web page's settings come from its link, not a command line: no option to guess.
#include "app/option_guess.h"

namespace dravenok {

std::string nearest_options(const option*, const std::string&) { return ""; }

}  // namespace dravenok
