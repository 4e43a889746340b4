// The numbers' panel as the hosts see it: its lines, plain ASCII that every host draws with its
// own font. Nothing of the program comes through here.
#pragma once

#include <string>
#include <vector>

namespace dravenok {

// The width of the panel's lines, in characters.
constexpr int panel_columns = 48;

// The panel's lines for the key wait in progress (its numbers read off the program now if they
// were not yet), or none before the first key wait.
std::vector<std::string> numbers_panel_lines();

}  // namespace dravenok
