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

// Starts numbering snapshots into DIR (created when missing), after removing the snapshots an
// earlier run left there (NNNN.png and NNNN.txt, nothing else); empty turns them off.
void open_snapshots(const std::string& dir);
// Takes the next snapshot when they are on; a failure is reported once and the program goes on.
void take_snapshot(const Screen& s);

}  // namespace dravenok
