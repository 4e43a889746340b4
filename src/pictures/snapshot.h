// Pictures of the screen on disk: the numbered snapshots taken at every key wait, and the
// PNG writer they share with the window's screenshots.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/screen.h"

namespace dravenok {

// Writes a 16-colour palette PNG of `colours` (colour numbers, width*height).
bool write_png(const std::string& path, int width, int height, const uint8_t* colours);
// The same into a file opened for writing, which it closes.
bool write_png(FILE* f, int width, int height, const uint8_t* colours);

// The most snapshots a run takes (NNNN.png up to 999999.png): the bound of the folder's list.
constexpr long most_snapshots = 999999;

// Starts numbering snapshots into DIR (created with its parents when missing, locked for the
// run), after removing the snapshots an earlier run wrote there: those on the folder's list
// (.dravenok-snapshots), nothing else. Returns, with nothing touched and snapshots off, what
// makes the folder the caller's usage error: a file named like a snapshot (NNNN.png,
// NNNN.txt) that is not on the list ("PATH, which is no snapshot this program wrote there"),
// or a list longer than any run writes. A folder that cannot be written or that another run
// holds is reported once, counts as a failed output, and turns snapshots off; empty turns
// them off.
std::string open_snapshots(const std::string& dir);
// Takes the next snapshot when they are on, each file listed before it is made. A failure, or
// a snapshot beyond most_snapshots, is reported once (path and reason), counts as a failed
// output, leaves no file behind, and the program goes on.
void take_snapshot(const Screen& s);

}  // namespace dravenok
