// The settings of a run, read from the command line and the environment: the host, the
// adapter, the snapshot directory, the trace file, the hosts' own choices and the values the
// help screen starts with.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/select.h"
#include "pc/screen.h"
#include "program/program.h"

namespace dravenok {

struct Settings {
    std::optional<HostName> host;             // none named: the first that can run here (the entry sets it)
    std::string host_from = "DRAVENOK_HOST";  // the option or the variable that named it
    Adapter adapter = Adapter::vga;
    std::string snapshots;  // directory, or empty
    std::string snapshots_from = "DRAVENOK_SNAPSHOTS";
    std::string trace;             // file, or empty
    std::string numbers;           // JSON Lines file of the program's numbers, or empty
    bool terminal_pixels = false;  // the terminal host draws the picture in pixels where it can
    Scale scale = Scale::aspect;
    std::string screenshots;           // the window's screenshot folder, or empty for the pictures folder
    std::string record;                // GIF file recording the screen, or empty
    int record_delay = 0;              // ms per recorded frame, 20-5000; 0: the real time between key waits
    Language language = Language::cs;  // of the help screen and the picture's hint
    InitialValues initial;
};

// One setting: its option (--NAME=VALUE), its variable (null for the help screen's first
// values, which are options only) and what --help says of it.
struct SettingInfo {
    const char* option;
    const char* value;
    const char* variable;
    const char* help;
};
extern const std::span<const SettingInfo> settings_table;

// One exit status of the program and when it is given.
struct ExitStatusInfo {
    const char* status;
    const char* meaning;
};
extern const std::span<const ExitStatusInfo> exit_statuses;

// Where F12 and F11 in the window save: the one text of --help that the man page and the docs
// give word for word.
extern const char* const pictures_folder_text;

// What the command line asks for: a run, or one of the texts that end the program at once.
enum class Request { run, help, version };

// Reads the options of argv[1..argc-1] (getopt_long; each setting's option wins over its
// variable) and then DRAVENOK_HOST, DRAVENOK_ADAPTER, DRAVENOK_SNAPSHOTS, DRAVENOK_TRACE,
// DRAVENOK_TERMINAL_PIXELS, DRAVENOK_SCALE, DRAVENOK_SCREENSHOTS, DRAVENOK_RECORD and
// DRAVENOK_RECORD_DELAY, DRAVENOK_NUMBERS and DRAVENOK_LANG; nothing else is looked at or opened. --help and --version set
// `request` and read nothing else. An unknown option, a stray argument, a value that is not
// one of its choices, an empty directory or file, or a recording not named .gif: false with a
// one-line message in `error`.
bool read_settings(int argc, char* argv[], Settings& out, Request& request, std::string& error);

// What the help screen's field of that setting ("alfa", "beta", "otoceni", "posunuti",
// "zvetseni") makes of `text` typed into it: true with the value stored in `values` when the
// field takes the whole text, false (and `values` unchanged) otherwise or for another name.
bool parse_initial_value(std::string_view name, const char* text, InitialValues& values);
// What that field takes, in words, for the message about a value it does not.
const char* initial_value_form(std::string_view name);

// The text of --help: what the program is, its keys, options, variables, files, exit statuses.
std::string help_text();

}  // namespace dravenok
