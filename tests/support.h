// Test support: running the program in-process on the headless host, running the built binary
// as a child process, reading back the video memory, and temporary directories.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hosts/host.h"
#include "pc/graphics.h"
#include "pc/runtime.h"
#include "pc/screen.h"
#include "system/report.h"

namespace dravenok::test {

// The program's globals back at their initial values (settings, unit lengths, model).
void reset_program();

// The machine as a test that calls the PC directly needs it: this adapter, and a keyboard that
// reads the headless host's keys (set_headless_input) and ends the program (3) when they run out.
void use_machine(Adapter adapter = Adapter::vga);

// Runs the whole program in-process on the headless host with these keys; returns its exit
// status (3 when the keys ran out). The trace, when asked for, comes back in `trace`.
int run_keys(const std::string& keys, Adapter adapter = Adapter::vga, std::string* trace = nullptr);

// Starts the graphics picture in-process (vektory, then the start-up), at 640x480 unless told.
void start_picture(Adapter adapter = Adapter::vga);

struct Process {
    int status = -1;  // exit status, or 128+N after signal N
    std::string out, err;
};

// Runs build/dravenok (or `program`) with these environment additions, this standard input
// and these arguments, in `dir` (the build directory when empty).
Process run_binary(const std::vector<std::string>& env, const std::string& input, const std::string& dir = "",
                   const std::vector<std::string>& args = {}, const std::string& program = DRAVENOK_BINARY);

// The lines of `text` that start with `prefix`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix);

// The graphics framebuffer of the current mode, as a copy.
std::vector<uint8_t> framebuffer();

// A fresh temporary directory. It is removed with its contents when the test that made it
// has passed, and kept and named on standard error when that test has failed, to look into
// (temp_dirs.cpp, in the test programs).
std::string temp_dir();
// The directories temp_dir has made since the last call, handed over to whoever removes them.
std::vector<std::string> take_temp_dirs();
// Removes `path` and everything below it.
void remove_tree(const std::string& path);

std::string read_file(const std::string& path);

// A copy of the built program at `path`, its directories made; no font, no host module.
std::string copy_program(const std::string& path);

}  // namespace dravenok::test
