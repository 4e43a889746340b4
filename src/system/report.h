// The process's messages for its user and its record of failed outputs: one line on standard
// error a message, held while a host shows the program on the terminal, and written out from
// a signal handler that ends the process; printf-style formatting into a string.
#pragma once

#include <cstdarg>
#include <string>

namespace dravenok {

// A message for the user: one line on standard error, written at once, or while reports are
// held (a host shows the program on the terminal) kept until they are released.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The last line reported (without its line end), for a host that shows it in its window too.
std::string last_report();
// Holds the reports from now on (true), or writes out the held ones and stops holding (false).
void hold_reports(bool hold);
// Writes out the held reports from a signal handler that ends the process: async-signal-safe.
void write_held_reports_from_signal();

// An output the run was asked for (the snapshots, the trace, a recording, a screenshot) has
// failed: the run that would end with 0 ends with failed_output_status instead.
void note_failed_output();
// Whether one has failed since the last call, which forgets it.
bool take_failed_output();
constexpr int failed_output_status = 5;

// printf-style formatting into a string.
std::string vformat(const char* format, va_list args);

}  // namespace dravenok
