// The one way the program opens a file it writes (snapshots, the trace, recordings,
// screenshots) and the one way it opens its small font: never through a symbolic link where a
// file is made, never blocking in the opening, and only a file of a kind that cannot hang or
// surprise the run; anything else is refused with the reason in the user's terms, said in one
// form for every output.
#pragma once

#include <fcntl.h>

namespace dravenok {

enum class Output {
    file,      // a regular file, created or emptied
    new_file,  // a regular file made here; one already there fails with EEXIST
    stream,    // as `file`, or a pipe that a reader has open, or a character device that is
               // already there (also through links: they are followed only where nothing is made),
               // or a descriptor the program was given, by the names a shell gives them
               // (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N; - for standard
               // output), whatever it is
};

struct Opened {
    int fd = -1;                   // open for writing (blocking), close-on-exec
    int error = 0;                 // the failure's errno, or 0
    const char* reason = nullptr;  // the failure in words, for "cannot ... PATH: REASON"
    bool given = false;            // a copy of a descriptor the program was given, sharing its
                                   // file status flags with whoever else holds it
};

// Opens `path` (relative to the directory `dir`, or AT_FDCWD) as `kind` allows. With `lock`
// a regular file is taken with an exclusive lock for as long as it stays open, before it is
// emptied: a file another run holds is left as it is ("in use by another run"). A pipe or a
// device is never locked: two runs may share /dev/null.
Opened open_output(int dir, const char* path, Output kind, bool lock = false);

// Says why the output `path` was not opened, as its opener's `reason` (open_output's) has it,
// and notes the failed output: "dravenok: `what` PATH is in use by another run" for a file
// another run holds, else "dravenok: `cannot` PATH: REASON".
void refuse_output(const char* what, const char* cannot, const char* path, const char* reason);

// Where `fd` stands now, before a write of whole lines: its offset, or -1 where it has none
// (a pipe, a terminal).
long long line_start(int fd);

// After a write of `data` from `start` (line_start's) that failed partway: a regular file
// that ends where the write stopped is cut back to the end of the last whole line that went
// out, so that it ends in a line end (or where it started); anything else, or a file that
// someone else has written to since, stays as it is. Async-signal-safe.
void cut_back(int fd, long long start, const char* data);

// Whether `path`, as an output setting names it, is the program's standard output or its
// controlling terminal (-, /dev/stdout, /dev/fd/1, /dev/tty, the terminal's own /dev/pts/N).
bool is_standard_output(const char* path);

// Takes `fd` (a file or a directory) with an exclusive lock for as long as it stays open,
// never waiting: false when another run holds it.
bool lock_for_run(int fd);

// Opens a regular file to read, never waiting at the opening (a pipe without a writer); -1
// for anything else.
int open_input(const char* path);

// The reason of a refused lock, as open_output gives it.
extern const char* const in_use_by_another_run;

}  // namespace dravenok
