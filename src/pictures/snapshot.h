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

// Starts numbering snapshots into DIR (created with its parents when missing, locked for the
// run), after removing the snapshots an earlier run wrote there: those on the folder's list
// (.dravenok-snapshots), nothing else. Returns the path of a file named like a snapshot
// (NNNN.png, NNNN.txt) that is not on the list, with nothing touched and snapshots off: the
// caller's usage error. A folder that cannot be written or that another run holds is reported
// once, counts as a failed output, and turns snapshots off; empty turns them off.
std::string open_snapshots(const std::string& dir);
// Takes the next snapshot when they are on, each file listed before it is made. A failure is
// reported once (path and reason), counts as a failed output, leaves no file behind, and the
// program goes on.
void take_snapshot(const Screen& s);

}  // namespace dravenok
