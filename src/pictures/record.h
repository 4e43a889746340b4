// Recording the screen as an animated GIF: one frame at every key wait, the picture the
// snapshot of that wait shows, on a 640x480 canvas (the 400 rows of the text screen and the
// 350 of the EGA stretched by whole rows). Each frame after the first holds only what changed.
// The file on disk is a complete GIF after every frame, whatever way the run ends; one that
// no frame made it into is removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/screen.h"
#include "pictures/monitor.h"

namespace dravenok {

// The canvas: the widest view as the monitor showed it.
constexpr int record_width = monitor_size(max_width).width;
constexpr int record_height = monitor_size(max_width).height;

// Starts recording into `path`, created or emptied (a regular file, never through a link),
// then stopping any recording in progress. The file stays locked for the recording: one that
// another run records into is left alone. `delay_ms` is every frame's delay (20-5000), or 0
// for the real time between frames. A file that cannot be written gets one message on standard
// error, counts as a failed output, and is not left behind empty.
bool start_recording(const std::string& path, int delay_ms);

// The same into DIR/dravenok-NNNN.gif, the next number not taken (created new, never through a
// link); the file's path on success, else empty after one message.
std::string start_numbered_recording(const std::string& dir, int delay_ms);

// The same into memory, for a build without files (the web page): `name` stands for the
// file in messages; take_recording_in_memory has the GIF once the recording has stopped.
bool start_recording_in_memory(const std::string& name, int delay_ms);

// The GIF the last recording in memory made (none when no frame made it in), moved out: the
// recorder keeps no copy. Empty before that recording has stopped.
std::vector<uint8_t> take_recording_in_memory();

bool recording();

// Adds `s` as the next frame; the previous frame's delay becomes the time since it was added.
// Only what `s.dirty` holds is read again (all of the screen for a recording's first frame
// and after a change of mode or size): the run clears it only after the frame.
// A write that fails stops the recording with one message (a failed output) and the file as
// it was after its last whole frame, or no file when that was the first.
void record_frame(const Screen& s);

// Ends the recording in progress: the last frame shown for the time since it was added; a
// file without a frame is removed.
void stop_recording();

// From a fatal-signal handler: the last frame's delay set as stop_recording would (the file
// already ends in its trailer), or the file removed when it has no frame. Async-signal-safe.
void finish_recording_from_signal();

}  // namespace dravenok
