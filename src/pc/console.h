// The text console of the run-time library, over the video memory's 80x25 cells: colours,
// cursor, formatted output with the console's control characters, formatted input that echoes,
// and the key read. Positions are 1-based like gotoxy's.
#pragma once

#include <cstdint>
#include <string_view>

namespace dravenok {

// The whole screen blank in the current background; cursor to column 1, row 1.
void clrscr();
// Foreground (0-15) and background (0-7) of text written from now on.
void textcolor(int colour);
void textbackground(int colour);
// Cursor to column x, row y; a place off the screen is ignored.
void gotoxy(int x, int y);
// 0 hides the cursor, 2 shows the normal underline cursor; other shapes are ignored.
void _setcursortype(int shape);

// Writes at the cursor in the current colours. "\r" goes to column 1, "\n" one row down in the
// same column, "\b" one column left without erasing, "\a" does nothing; text wraps at column
// 80 and the screen scrolls up at the bottom.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formatted input of one field: "%Nd" into an int, "%Nf" into a float (N the widest field).
// Skips blanks and line ends, echoes each key it reads from the keyboard (a line end it skips
// is not echoed), and leaves the first character that cannot belong to the field pending for
// the next key read. Returns 1 with the value stored, or 0 with the variable unchanged.
int cscanf(const char* format, int16_t* value);
int cscanf(const char* format, float* value);

// What a field of this format makes of `text` typed into it and ended by Enter, without reading,
// echoing or tracing anything: true with the value cscanf would store when the field takes
// every character of `text` (no blank before it, nothing left over) and converts them.
bool scan_text(const char* format, std::string_view text, int16_t& value);
bool scan_text(const char* format, std::string_view text, float& value);

// The next key, 0-255, without echo: a pending character first, else the keyboard's next.
int getch();

// The console as a new run finds it: light grey on black, nothing pending.
void reset_console();

}  // namespace dravenok
