// The settings of a run from the command line and the environment.
#include "app/settings.h"

#include <getopt.h>

#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>

#include "app/option_guess.h"
#include "pc/console.h"
#include "pc/runtime.h"

namespace dravenok {
namespace {

// The options of the settings, in the order of settings_table.
enum Setting {
    // Each enumerator is at once a row of settings_table, an index into read_options' `given` and
    // the number getopt_long returns for that option, so a new setting needs its enumerator and
    // its table row at the same position.
    host,
    adapter,
    snapshots,
    trace,
    terminal_pixels,
    scale,
    screenshots,
    record,
    record_delay,
    numbers,
    lang,
    // The five from here to zvetseni must stay adjacent and in this order of ends: read_settings
    // walks the range alfa to zvetseni to check the help screen's first values.
    alfa,
    beta,
    otoceni,
    posunuti,
    zvetseni,
    setting_count
};

// The one list of the settings: the options, their variables and what --help says of them.
// The man page and docs/running.md are tested to name the same.
constexpr SettingInfo table[] = {
    {"host", "HOST", "DRAVENOK_HOST",
     "window, terminal or headless. Unset: a window where a display can be opened, else the terminal where "
     "standard input and output are one, else headless (keys from standard input)"},
    {"adapter", "ADAPTER", "DRAVENOK_ADAPTER",
     "vga (640x480, the default), ega (640x350) or none (the picture cannot start)"},
    {"snapshots", "DIR", "DRAVENOK_SNAPSHOTS",
     "at every key wait NNNN.png of the screen, and NNNN.txt of the text screen, from 0001; DIR is made when "
     "missing, and the snapshots an earlier run wrote there go first (a file named like one that no run wrote "
     "there is a usage error)"},
    {"trace", "FILE", "DRAVENOK_TRACE",
     "one line per call into the graphics library and the console; - is standard output"},
    {"terminal-pixels", "N", "DRAVENOK_TERMINAL_PIXELS",
     "the terminal draws the picture in symbols (0, the default) or in pixels where it can (1)"},
    {"scale", "SCALE", "DRAVENOK_SCALE",
     "the window shows the monitor's 4:3 shape (aspect, the default) or whole pixels (integer)"},
    {"screenshots", "DIR", "DRAVENOK_SCREENSHOTS", "where F12 saves its pictures and F11 its recordings"},
    {"record", "FILE.gif", "DRAVENOK_RECORD", "the screen as an animated GIF, one frame at every key wait"},
    {"record-delay", "MS", "DRAVENOK_RECORD_DELAY",
     "each frame's time, 20 to 5000 ms (unset: 200 headless, else the real time between key waits)"},
    {"numbers", "FILE", "DRAVENOK_NUMBERS", "the program's numbers as JSON Lines, one object at every key wait"},
    {"lang", "LANG", "DRAVENOK_LANG",
     "the help screen and the picture's hint in Czech (cs, the program's own, the default) or English (en, on the "
     "same cells: every key does the same)"},
    {"alfa", "N", nullptr,
     "the angle ALFA the help screen starts with (30): a whole number of at most 3 characters, -99 to 999"},
    {"beta", "N", nullptr, "the angle BETA it starts with (30), as ALFA"},
    {"otoceni", "F", nullptr,
     "the rotation step it starts with (10): a number of at most 5 characters, such as 15, -2.5, .75 or 1e3"},
    {"posunuti", "F", nullptr, "the translation step it starts with (10), as the rotation step"},
    {"zvetseni", "F", nullptr, "the scale factor it starts with (1.1), as the rotation step"},
};
// This catches a missing or extra row, but not two rows swapped: those would still compile and
// store one option's value under the other's enumerator.
static_assert(std::size(table) == setting_count);

}  // namespace

const std::span<const SettingInfo> settings_table{table};

// The one list of the exit statuses; the man page and docs/running.md are tested to give the same.
constexpr ExitStatusInfo statuses[] = {
    {"0", "after Esc or a closed window"},
    {"1", "the graphics driver could not be registered"},
    {"2", "a usage error, or a host that cannot start"},
    {"3", "the headless keys ran out while the program waited for one"},
    {"4",
     "the keys' source failed: standard input unreadable, the terminal hung up, the window "
     "destroyed or its display lost"},
    {"5",
     "an output named by a setting (snapshots, trace, numbers, recording, screenshots' folder) that "
     "cannot be opened, at once before anything is shown; else, instead of 0, an output that failed "
     "later (a screenshot too); each said on standard error with its path and reason"},
    {"255", "the graphics mode could not start"},
    {"128+N", "after the fatal signal N, with the terminal given back"},
};
const std::span<const ExitStatusInfo> exit_statuses{statuses};

// Kept as one line without newlines because help_text passes it through wrapped, which breaks at
// blanks only and would count a newline as part of a word.
const char* const pictures_folder_text =
    "F12 in the window writes dravenok-NNNN.png and F11 records dravenok-NNNN.gif (the next free number) into "
    "DRAVENOK_SCREENSHOTS, else $XDG_PICTURES_DIR, else the pictures folder of ~/.config/user-dirs.dirs, else "
    "~/Pictures, else the home folder itself, and prints the path. The home folder is $HOME, or with HOME unset "
    "the one the password database gives the user; never the current directory.";

namespace {

// Numbered straight after the settings, so that they also serve as positions in read_options'
// option array. With 16 settings they are 16 and 17, clear of the characters ':', '?' and 'h' that
// the same getopt_long result is compared with.
constexpr int help_option = setting_count, version_option = setting_count + 1;

// Where a setting's value came from, for its messages: "--adapter" or "DRAVENOK_ADAPTER".
struct Given {
    // Null means not given, which differs from given but empty. The text is not copied: it points
    // into argv or the environment and is used only while read_settings runs.
    const char* value = nullptr;
    std::string source;
};

// The result is the position of the match, which callers cast to an enum or compare, so the
// choices must be listed in the enum's order. After a failure `index` equals the number of choices
// and names none of them.
template <typename Choices>
bool choose(const Given& given, const Choices& choices, int& index, std::string& error) {
    index = 0;
    for (const char* c : choices) {
        if (std::string(given.value) == c) return true;
        ++index;
    }
    // For a bad adapter on the command line this builds "dravenok: --adapter must be one of: vga
    // ega none".
    error = "dravenok: " + given.source + " must be one of:";
    for (const char* c : choices) error += std::string(" ") + c;
    return false;
}

// A braced list cannot deduce the template's Choices, so this overload gives it a type. The
// explicit template argument in the call selects the template; without it the call would pick this
// overload again and recurse without end.
bool choose(const Given& given, std::initializer_list<const char*> choices, int& index, std::string& error) {
    return choose<std::initializer_list<const char*>>(given, choices, index, error);
}

// The long options that `text` (an option without its dashes and value) names or abbreviates,
// `separator` between them.
std::string candidates(const option* options, const std::string& text, const char* separator) {
    std::string found;
    // An exact name has to win before prefixes are tried: "record" is also the beginning of
    // "record-delay" and would otherwise be reported as ambiguous.
    for (const option* o = options; o->name; ++o)
        if (o->name == text) return "--" + text;
    // Every option that begins with `text` is collected in table order: "sc" with the separator "
    // or " gives "--scale or --screenshots".
    for (const option* o = options; o->name; ++o)
        if (std::string(o->name).compare(0, text.size(), text) == 0)
            found += std::string(found.empty() ? "" : separator) + "--" + o->name;
    return found;
}

// The options `text` was likely meant for, as "--host" or "--scale or --screenshots": those
// it names or abbreviates, else the nearest by their spelling; empty when none is near.
std::string likely_options(const option* options, const std::string& text) {
    if (const std::string named = candidates(options, text, " or "); !named.empty()) return named;
    return nearest_options(options, text);
}

// Plain decimal digits only: no sign, blank or exponent.
bool milliseconds(const char* value, int lo, int hi, int& out) {
    long n = 0;
    const char* p = value;
    // Stopping once n exceeds `hi` keeps a long row of digits from overflowing. With hi = 5000,
    // "99999" stops at n = 9999 with a digit still unread, and the next line rejects it.
    for (; *p >= '0' && *p <= '9' && n <= hi; ++p) n = n * 10 + (*p - '0');
    // `p == value` rejects an empty text or one that starts with a non-digit, and `*p` rejects
    // anything after the digits, such as "200ms". `out` is written only on success.
    if (p == value || *p || n < lo || n > hi) return false;
    out = static_cast<int>(n);
    return true;
}

// A setting that names a file or directory: unset leaves `out` empty, an empty one is an error.
bool path(const Given& given, const char* what, std::string& out, std::string& error) {
    if (!given.value) return true;
    out = given.value;
    if (!out.empty()) return true;
    error = "dravenok: " + given.source + " must name " + what;
    return false;
}

// A recording's name: it ends in .gif, in either case, after at least one character.
bool gif_name(const std::string& path) {
    const size_t slash = path.rfind('/'), base = slash == std::string::npos ? 0 : slash + 1;
    // Five is one character plus ".gif", counted after the last slash. In "dir/.gif" the base is 4
    // and the size 8, below 9, so it is refused; "dir/a.gif" has 9 and passes on to the suffix
    // check.
    if (path.size() < base + 5) return false;
    std::string suffix = path.substr(path.size() - 4);
    for (char& c : suffix) c = static_cast<char>(tolower(c));
    return suffix == ".gif";
}

// The command line's complaint about `arg`, as one line that ends in "try --help", or in the
// options it likely meant: "did you mean --host?" (with its value, when it has one).
std::string usage_error(const option* options, const char* arg, int optopt_value) {
    const std::string text = arg;
    const bool long_form = text.compare(0, 2, "--") == 0;
    const size_t dashes = long_form ? 2 : 1, equals = text.find('=');
    const std::string name = text.substr(dashes, equals == std::string::npos ? std::string::npos : equals - dashes);
    // The value keeps its equals sign, so it can be appended to a suggested option as it stands:
    // "=integer" for "-scale=integer".
    const std::string value = equals == std::string::npos ? "" : text.substr(equals);
    std::string message;
    if (long_form) {
        // The separator differs from the one in likely_options on purpose: a comma in the result
        // shows that more than one option matched.
        const std::string matches = candidates(options, name, ", ");
        if (matches.find(',') != std::string::npos)
            return "dravenok: ambiguous option '" + text + "' (" + matches + "); try --help";
        // getopt_long refuses an option it can identify only because of its value. Without "=" the
        // value is missing, as in a final "--host"; with it the option takes none, as in
        // "--help=1".
        if (!matches.empty())
            return "dravenok: the option '" + matches + (value.empty() ? "' needs a value" : "' takes no value") +
                   "; try --help";
        message = "unknown option '" + text + "'";
    } else if (optopt_value != 0 && text.size() > 1 && text[0] == '-') {
        // A long option written with one dash reads as short ones: named as a whole.
        message = text.size() > 2 ? "unknown option '" + text + "'"
                                  : std::string("unknown option '-") + static_cast<char>(optopt_value) + "'";
    } else {
        message = "unknown option '" + text + "'";
    }
    // Names of a single letter get no suggestion, only "try --help". For "-host" the name is
    // "host", so the message ends in "did you mean --host?".
    const std::string likely = text[0] == '-' && name.size() >= 2 ? likely_options(options, name) : "";
    if (likely.empty()) return "dravenok: " + message + "; try --help";
    // A blank can only come from the " or " between several suggestions. The typed value is
    // repeated after a single one, so "-scale=integer" is answered with "--scale=integer", but
    // after several it would seem to belong to the last alone.
    const bool one = likely.find(' ') == std::string::npos;
    return "dravenok: " + message + "; did you mean " + likely + (one ? value : "") + "?";
}

// The options of argv into `given`; false with the usage error.
bool read_options(int argc, char* argv[], Given (&given)[setting_count], Request& request, std::string& error) {
    // Room for the settings, help, version and the all-null entry that ends the list, both for
    // getopt_long and for the loops in candidates.
    option options[setting_count + 3];
    for (int i = 0; i < setting_count; ++i) options[i] = {settings_table[i].option, required_argument, nullptr, i};
    options[help_option] = {"help", no_argument, nullptr, help_option};
    options[version_option] = {"version", no_argument, nullptr, version_option};
    options[setting_count + 2] = {nullptr, 0, nullptr, 0};
    optind = 0;  // a fresh scan, also for a second read in the same process
    // getopt's own messages are switched off because usage_error words them and the caller gets
    // them through `error`.
    opterr = 0;
    request = Request::run;
    for (;;) {
        // optind is still 0 before the first call, although scanning starts at argv[1]; this
        // remembers the element the coming call begins with, for the error message.
        const int previous = optind == 0 ? 1 : optind;
        // The "+" stops the scan at the first argument that is not an option instead of moving
        // such arguments to the end, so a stray word is found at argv[optind] after the loop.
        const int c = getopt_long(argc, argv, "+h", options, nullptr);
        if (c == -1) break;
        if (c == '?' || c == ':') {
            // When the call finished an element, optind has moved past it and the culprit is the
            // one before: for a lone "--bogus" it goes from 1 to 2, giving argv[1]. Inside a group
            // of short options such as "-xy" optind has not moved yet, and `previous` is the
            // element itself.
            error = usage_error(options, argv[optind > previous ? optind - 1 : previous], optopt);
            return false;
        }
        if (c == 'h' || c == help_option) {
            request = Request::help;
        } else if (c == version_option) {
            // Help wins over version in either order, because version only replaces a plain run.
            if (request == Request::run) request = Request::version;
        } else {
            // An option given twice keeps its last value. The source is taken from the table, so
            // messages show the full name even when the user typed an abbreviation.
            given[c].value = optarg;
            given[c].source = std::string("--") + settings_table[c].option;
        }
    }
    // This check also applies after --help or --version, so a stray word turns those into a usage
    // error too.
    if (optind < argc) {
        error = std::string("dravenok: unexpected argument '") + argv[optind] + "'; try --help";
        return false;
    }
    return true;
}

}  // namespace

bool read_settings(int argc, char* argv[], Settings& out, Request& request, std::string& error) {
    // Starting from the defaults makes a repeated call independent of the last one. On a false
    // return `out` may be partly filled and should not be used.
    out = Settings{};
    Given given[setting_count];
    if (!read_options(argc, argv, given, request, error)) return false;
    // Returning before the environment is read and the values are checked lets --help work with a
    // bad variable set, and even beside a bad value such as --adapter=foo.
    if (request != Request::run) return true;
    for (int i = 0; i < setting_count; ++i) {
        // A non-null value means the option was given, even if empty: "--trace=" is an error and
        // does not fall back to DRAVENOK_TRACE. Settings without a variable are skipped because
        // getenv needs a name.
        if (given[i].value || !settings_table[i].variable) continue;
        given[i].value = std::getenv(settings_table[i].variable);
        given[i].source = settings_table[i].variable;
    }

    int index;
    if (const Given& g = given[host]; g.value) {
        if (!choose(g, host_names, index, error)) return false;
        // The cast relies on host_names listing the hosts in the order of HostName.
        out.host = static_cast<HostName>(index);
        out.host_from = g.source;
    }
    if (const Given& g = given[adapter]; g.value) {
        if (!choose(g, {"vga", "ega", "none"}, index, error)) return false;
        // The choices above must follow the order of Adapter; "ega" is found at index 1 and
        // becomes the enumerator with that value. The same holds for Scale and Language below.
        out.adapter = static_cast<Adapter>(index);
    }
    if (!path(given[snapshots], "a directory", out.snapshots, error)) return false;
    if (given[snapshots].value) out.snapshots_from = given[snapshots].source;
    if (!path(given[trace], "a file", out.trace, error)) return false;
    if (const Given& g = given[terminal_pixels]; g.value) {
        if (!choose(g, {"0", "1"}, index, error)) return false;
        out.terminal_pixels = index == 1;
    }
    if (const Given& g = given[scale]; g.value) {
        if (!choose(g, {"aspect", "integer"}, index, error)) return false;
        out.scale = static_cast<Scale>(index);
    }
    if (!path(given[record], "a file", out.record, error)) return false;
    // An unset recording leaves the name empty and must be let through here, since gif_name
    // refuses an empty name. One given as empty was already refused by path.
    if (!out.record.empty() && !gif_name(out.record)) {
        error = "dravenok: " + given[record].source + " must name a .gif file";
        return false;
    }
    // The short circuit leaves record_delay at its default of 0 when nothing was given; a given
    // value can never be 0, because the range starts at 20.
    if (const Given& g = given[record_delay]; g.value && !milliseconds(g.value, 20, 5000, out.record_delay)) {
        error = "dravenok: " + g.source + " must be a whole number of milliseconds from 20 to 5000";
        return false;
    }
    if (!path(given[numbers], "a file", out.numbers, error)) return false;
    if (!path(given[screenshots], "a directory", out.screenshots, error)) return false;
    if (const Given& g = given[lang]; g.value) {
        if (!choose(g, {"cs", "en"}, index, error)) return false;
        out.language = static_cast<Language>(index);
    }
    for (int i = alfa; i <= zvetseni; ++i) {
        // Moves on when the value is unset or was accepted and stored in out.initial; the first
        // refused one ends the reading. For "--alfa=1000" the message quotes the option with its
        // value and then the form the field takes.
        if (!given[i].value || parse_initial_value(settings_table[i].option, given[i].value, out.initial)) continue;
        error = "dravenok: " + given[i].source + "=" + given[i].value +
                " is not what its field on the help screen takes: " + initial_value_form(settings_table[i].option);
        return false;
    }
    return true;
}

bool parse_initial_value(std::string_view name, const char* text, InitialValues& values) {
    struct Field {
        const char* name;
        // Exactly one of the two member pointers is set in each row. It tells both where the value
        // is stored and whether it is read as an angle or as a step.
        int16_t InitialValues::*angle;
        float InitialValues::*step;
    };
    static constexpr Field fields[] = {
        {"alfa", &InitialValues::alfa, nullptr},         {"beta", &InitialValues::beta, nullptr},
        {"otoceni", nullptr, &InitialValues::otoceni},   {"posunuti", nullptr, &InitialValues::posunuti},
        {"zvetseni", nullptr, &InitialValues::zvetseni},
    };
    for (const Field& f : fields) {
        // A null text skips every row, so it ends in false just like an unknown name, with
        // `values` untouched.
        if (name != f.name || !text) continue;
        return f.angle ? scan_text(pole_uhlu, text, values.*f.angle) : scan_text(pole_kroku, text, values.*f.step);
    }
    return false;
}

// Any name other than alfa and beta gets the wording for the steps, so callers should pass one of
// the five names.
const char* initial_value_form(std::string_view name) {
    return name == "alfa" || name == "beta" ? "a whole number of at most 3 characters (-99 to 999)"
                                            : "a number of at most 5 characters, such as 15, -2.5, .75 or 1e3";
}

namespace {

// `text` wrapped at 78 columns, its lines after the first indented by `indent` blanks;
// `first` is what the first line starts with (as wide as the indent or wider).
std::string wrapped(std::string first, const std::string& text, size_t indent) {
    // A short `first` is padded to the indent: "  --host=HOST" has 13 characters and gets 10
    // blanks for an indent of 23. A wider one gets a single blank, and an empty one with indent 0
    // adds nothing.
    std::string out, line = first.size() < indent ? first + std::string(indent - first.size(), ' ')
                            : first.empty()       ? ""
                                                  : first + " ";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // A line that holds only its indent takes the next word however long it is, so an overlong
        // word never leaves an empty line behind. The line already ends in a blank: at 70
        // characters a word of 8 still fits, one of 9 wraps.
        if (line.size() > indent && line.size() + word.size() > 78) {
            // Each word is added with a blank after it, so the trailing one is cut here and again
            // at the return.
            out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
            line = std::string(indent, ' ');
        }
        line += word + " ";
        start = end + 1;
    }
    return out + line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
}

// The exit statuses' part of --help, from their table.
std::string exit_statuses_help() {
    std::string out;
    for (const ExitStatusInfo& e : exit_statuses) out += wrapped(std::string("  ") + e.status, e.meaning, 9);
    return out;
}

// The options' part of --help, from the table.
std::string options_help() {
    std::string out =
        "Options, each but the help screen's first values with its environment\nvariable (the option wins):\n";
    for (const SettingInfo& s : settings_table) {
        // The settings without a variable show their help text alone, since there is no name to
        // put in front of it.
        const std::string text = s.variable ? std::string(s.variable) + ": " + s.help : s.help;
        // The indent of 23 matches the column used by the handwritten --help and --version lines
        // in help_text; change them together.
        out += wrapped(std::string("  --") + s.option + "=" + s.value, text, 23);
    }
    return out;
}

}  // namespace

// The fixed text is joined with the parts made from the tables, so a new setting or exit status
// appears without an edit here. Only --help and --version are written out by hand, as they have no
// row in settings_table. Each part ends in a newline, which the next one relies on to start its
// own line.
std::string help_text() {
    return R"(Usage: dravenok [OPTION]...
An old 16-colour PC demo of 3D transformations, brought back: a wireframe
cube in an orthogonal axonometric projection, rotated, moved and scaled one
key press at a time, with a help and settings screen (in Czech) before the
picture.

Keys on the help and settings screen:
  I          type the two angles of the axonometry, each ended by Enter
  O          type the three steps: rotation (degrees), translation, scale
  Enter      draw the picture
  Esc        end the program
Keys over the picture (either case):
  X  Y  Z    rotate about x, y or z by the rotation step
  W  S       move along x by plus or minus the translation step
  H  N       move along y
  Q  A       move along z
  V  B       enlarge or shrink by the scale factor
  P          back to the help screen
  Esc        end the program
In the window, Alt+Enter toggles full screen, F12 saves a screenshot and F11
starts and stops a recording. F2 in the window and the terminal shows the
numbers (the model, the projection, the last step's matrix) beside the picture.

)" + options_help() +
           R"(  -h, --help           print this text and end
  --version            print the version and end
A value that is not one of those listed is a usage error.

Screenshots and recordings:
)" + wrapped("", pictures_folder_text, 0) +
           R"(
Exit status:
)" + exit_statuses_help();
}

}  // namespace dravenok
