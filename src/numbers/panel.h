// The numbers' panel as the hosts see it: its lines, plain ASCII that every host draws with its
// own font, and where the model was last drawn. Nothing of the program comes through here.
#pragma once

#include <string>
#include <vector>

namespace dravenok {

// The width of the panel's lines, in characters.
constexpr int panel_columns = 48;

// The panel's lines for the key wait in progress (its numbers read off the program now if they
// were not yet), or none before the first key wait; made once a key wait, and kept until the
// next one's numbers.
const std::vector<std::string>& numbers_panel_lines();

// The screen points of the model's eight vertices at its last drawing, for a host that follows
// the model (the terminal's zoom); false before the first drawing.
bool model_points(int (&points)[8][2]);

}  // namespace dravenok
