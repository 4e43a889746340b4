// The command line: --help and --version, the options of the settings (each winning over its
// variable), the five initial values read as the help screen's fields read them, and the
// usage errors of anything else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/settings.h"
#include "pc/console.h"
#include "support.h"

namespace dravenok {
namespace {

// Checks the program's option handling from both sides: parse_initial_value is called in the test
// process, while everything about options, messages and exit statuses is seen by running the built
// binary and reading its status, output and files. The tables settings_table and exit_statuses
// serve as the reference, and the help text, man page and Markdown documents are searched for each
// entry, so a new entry fails here until it is documented. Runs that should show something, or
// show nothing, are told apart by the snapshot directory: its files are read, or its absence is
// required.
const std::string headless = "DRAVENOK_HOST=headless";

// One initial value as text, with the verdict expected both from parse_initial_value and from the
// console field. In rows that are not taken, `value` is a filler that no check reads.
struct Text {
    const char* name;
    const char* text;
    bool taken;
    double value;  // what the field stores, when taken
};

// The field of each setting as the help screen reads it: an angle "%3d", a step "%5f".
const Text texts[] = {
    {"alfa", "45", true, 45},
    {"alfa", "-99", true, -99},
    {"alfa", "999", true, 999},
    {"beta", "+7", true, 7},
    {"beta", "007", true, 7},
    {"alfa", "0", true, 0},
    {"alfa", "1000", false, 0},
    {"alfa", "-100", false, 0},
    {"beta", "", false, 0},
    {"beta", "-", false, 0},
    {"alfa", "4.5", false, 0},
    {"alfa", " 45", false, 0},
    {"alfa", "45 ", false, 0},
    {"beta", "0x1", false, 0},
    {"otoceni", "15", true, 15},
    {"posunuti", "-2.5", true, -2.5},
    {"zvetseni", ".75", true, 0.75},
    {"otoceni", "1e3", true, 1000},
    {"zvetseni", "1e", true, 1},
    {"posunuti", "1.5e-", true, 1.5},
    {"otoceni", "12345", true, 12345},
    {"zvetseni", "9e99", true, INFINITY},
    {"otoceni", "123456", false, 0},
    {"posunuti", "1.2.3", false, 0},
    {"zvetseni", "e5", false, 0},
    {"zvetseni", ".", false, 0},
    {"otoceni", "+", false, 0},
    {"posunuti", "1,5", false, 0},
    {"otoceni", "nan", false, 0},
    {"zvetseni", "", false, 0},
};

// Each row is judged twice against the same `taken`: once by parse_initial_value, once by typing
// the text into the real field. A change to either reader that the other does not follow fails
// here.
TEST(InitialValues, TakenExactlyAsTheHelpScreensFieldTakesThem) {
    for (const Text& t : texts) {
        InitialValues values;
        // Kept to prove that a refused text leaves all five values as they were, not only the one
        // named.
        const InitialValues before = values;
        const bool taken = parse_initial_value(t.name, t.text, values);
        EXPECT_EQ(taken, t.taken) << t.name << "=" << t.text;
        const std::string name = t.name;
        const bool angle = name == "alfa" || name == "beta";
        const double stored = name == "alfa"       ? values.alfa
                              : name == "beta"     ? values.beta
                              : name == "otoceni"  ? values.otoceni
                              : name == "posunuti" ? values.posunuti
                                                   : values.zvetseni;
        if (t.taken) {
            // An angle is compared as it stands, but a step is first rounded to float, so that a
            // row such as 0.1, which float and double round differently, would be compared at
            // float precision. Infinity stays infinity through the cast.
            EXPECT_EQ(stored, angle ? t.value : static_cast<double>(static_cast<float>(t.value))) << t.text;
        } else {
            EXPECT_TRUE(values.alfa == before.alfa && values.beta == before.beta && values.otoceni == before.otoceni &&
                        values.posunuti == before.posunuti && values.zvetseni == before.zvetseni)
                << "changed by " << t.text;
        }

        // The same text typed into the field and ended by Enter: taken when the field converts
        // and leaves the Enter, not one of the text's characters, for the next key read. (A
        // blank before a field is skipped rather than taken; an empty one waits for more keys.)
        if (t.text[0] == '\0' || t.text[0] == ' ') continue;
        test::use_machine();
        reset_console();
        const std::string keys = std::string(t.text) + "\r";
        set_headless_input(reinterpret_cast<const unsigned char*>(keys.data()), keys.size());
        int16_t angle_value = 0;
        float step_value = 0;
        // The two formats fill different types, an int16_t for an angle and a float for a step, so
        // each needs its own variable.
        const int converted = angle ? cscanf(pole_uhlu, &angle_value) : cscanf(pole_kroku, &step_value);
        // A field stops at its width, so a text that is too long still converts: of "1000" the
        // angle field takes 100 and the next key is '0', not Enter. Both conditions are needed,
        // and getch() is called only after a conversion.
        const bool typed = converted == 1 && getch() == '\r';
        EXPECT_EQ(typed, t.taken) << "typed into the field: " << t.text;
        // Takes the input away before `keys`, which it was set from, is destroyed at the end of
        // this pass.
        set_headless_input(nullptr, 0);
    }
    InitialValues values;
    // A name outside the five and a null text are both refused with false.
    EXPECT_FALSE(parse_initial_value("gama", "1", values));
    EXPECT_FALSE(parse_initial_value("alfa", nullptr, values));
}

// The man page and the settings table of docs/running.md name every option and variable of
// the program's one list, and no other.
TEST(CommandLine, TheDocumentsNameEveryOptionAndVariable) {
    const std::string man = test::read_file(DRAVENOK_SOURCE_DIR "/packaging/dravenok.6");
    const std::string doc = test::read_file(DRAVENOK_SOURCE_DIR "/docs/running.md");
    std::vector<std::string> rows;  // the lines of doc's tables
    // Walks the document line by line and keeps those that begin with a bar. A last line without a
    // newline would not be looked at.
    for (size_t start = 0, end; (end = doc.find('\n', start)) != std::string::npos; start = end + 1)
        if (doc.compare(start, 1, "|") == 0) rows.push_back(doc.substr(start, end - start));
    // For example, "--host=" becomes "\-\-host=", the form in which the man page has to contain
    // it.
    auto roff = [](const std::string& text) {  // a roff source writes every minus sign as \-
        std::string out;
        for (const char c : text) {
            if (c == '-') out += '\\';
            out += c;
        }
        return out;
    };
    // Gathers what the table allows while the documents are searched for it; the last loop then
    // uses it the other way round, to find names the table lacks.
    std::set<std::string> named;
    for (const SettingInfo& s : settings_table) {
        const std::string option = std::string("--") + s.option + "=";
        named.insert(option);
        EXPECT_NE(man.find(roff(option)), std::string::npos) << "the man page lacks " << option;
        // A setting may have no variable, in which case the pointer is null and only its option is
        // looked for.
        if (s.variable) {
            named.insert(s.variable);
            // The newline ends the match, so a longer variable name that merely begins with this
            // one does not count.
            EXPECT_NE(man.find(std::string(".B ") + s.variable + "\n"), std::string::npos)
                << "the man page lacks " << s.variable;
        }
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) {
            return r.find("`" + option + "`") != std::string::npos;
        });
        // This has to be an ASSERT, because the row is dereferenced just below.
        ASSERT_NE(row, rows.end()) << "docs/running.md has no row for " << option;
        if (s.variable) {
            EXPECT_NE(row->find(std::string("`") + s.variable + "`"), std::string::npos) << *row;
        }
    }
    // Nothing more: every DRAVENOK_ variable the two documents name is one of the table's.
    for (const std::string& text : {man, doc})
        for (size_t at = 0; (at = text.find("DRAVENOK_", at)) != std::string::npos; ++at) {
            // A name runs as far as capitals and underscores go. Shorthand such as DRAVENOK_*
            // would be cut to "DRAVENOK_" and reported as no setting, so the documents must spell
            // names out. If the text ends within a name, `end` is npos and substr takes the rest.
            const size_t end = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", at);
            EXPECT_TRUE(named.count(text.substr(at, end - at))) << text.substr(at, end - at) << " is not a setting";
        }
}

// --help, the man page's EXIT STATUS and docs/running.md's table give the same statuses.
TEST(CommandLine, TheDocumentsGiveEveryExitStatus) {
    const test::Process help = test::run_binary({}, "", "", {"--help"});
    const std::string man = test::read_file(DRAVENOK_SOURCE_DIR "/packaging/dravenok.6");
    const std::string doc = test::read_file(DRAVENOK_SOURCE_DIR "/docs/running.md");
    // The section lasts until the next .SH; if it is the last one, `next` is npos and substr below
    // takes everything to the end.
    const size_t section = man.find(".SH EXIT STATUS"), next = man.find(".SH", section + 1);
    ASSERT_NE(section, std::string::npos);
    const std::string man_statuses = man.substr(section, next - section);
    size_t listed = 0;
    // Counts the lines that begin with .B, which includes .BI. Comparing that count with the table
    // catches a status that only the man page lists, which the loop below could not. Another bold
    // line in this section would upset the count.
    for (size_t at = 0; (at = man_statuses.find("\n.B", at)) != std::string::npos; ++at) ++listed;
    EXPECT_EQ(listed, exit_statuses.size()) << man_statuses;
    for (const ExitStatusInfo& e : exit_statuses) {
        const std::string status = e.status;
        // The line start and the blank after it keep a short status from matching inside a longer
        // one, such as 1 within 128+N.
        EXPECT_NE(help.out.find("\n  " + status + " "), std::string::npos) << "--help lacks " << status;
        // The man page sets the N of 128+N in italics, so this one status needs the macro that
        // alternates fonts.
        const std::string roff = status == "128+N" ? ".BI 128+ N" : ".B " + status;
        EXPECT_NE(man_statuses.find("\n" + roff + "\n"), std::string::npos) << "the man page lacks " << status;
        EXPECT_NE(doc.find("\n| " + status + " |"), std::string::npos) << "docs/running.md lacks " << status;
    }
}

TEST(CommandLine, HelpAndVersionPrintAndEndWithZero) {
    // The host is deliberately no valid choice: --help has to be answered before the settings are
    // checked. The --version run below does the same with the adapter.
    const test::Process help = test::run_binary({"DRAVENOK_HOST=bogus"}, "", "", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: dravenok [OPTION]...\n", 0), 0u) << help.out;
    for (const SettingInfo& s : settings_table) {
        EXPECT_NE(help.out.find(std::string("--") + s.option + "=" + s.value), std::string::npos) << s.option;
        if (s.variable) {
            EXPECT_NE(help.out.find(s.variable), std::string::npos) << s.variable;
        }
    }
    for (const char* word :
         {"--version", "window, terminal or headless", "vga", "ega", "none", "aspect", "integer", "Esc", "Enter", "F12",
          "Alt+Enter", "dravenok-NNNN.png", "XDG_PICTURES_DIR", "~/Pictures", "Exit status", "255", "128+N"})
        EXPECT_NE(help.out.find(word), std::string::npos) << "--help lacks " << word;
    // The longest line in bytes, counting only lines that end in a newline.
    const size_t widest = [&] {
        size_t w = 0, start = 0;
        for (size_t end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1)
            w = std::max(w, end - start);
        return w;
    }();
    EXPECT_LE(widest, 79u);  // a terminal's width
    EXPECT_EQ(test::run_binary({}, "", "", {"-h"}).out, help.out);

    const test::Process version = test::run_binary({"DRAVENOK_ADAPTER=bogus"}, "", "", {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "dravenok " DRAVENOK_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// The first line of the PNG's IHDR: width and height.
std::pair<unsigned, unsigned> png_size(const std::string& path) {
    const std::string png = test::read_file(path);
    // A PNG has 8 bytes of signature, then the length and type of its first chunk at 4 bytes each,
    // then width and height: 24 in all, with the sizes at 16 and 20. A missing or short file gives
    // 0 by 0, which fails the comparison instead of reading past the end.
    if (png.size() < 24) return {0, 0};
    // PNG numbers have their highest byte first: 0, 0, 2, 128 is 2 * 256 + 128 = 640. The casts to
    // unsigned char matter, since 128 in a signed char is negative and would set all the higher
    // bits.
    auto be32 = [&](size_t at) {
        return static_cast<unsigned>(
            static_cast<unsigned char>(png[at]) << 24 | static_cast<unsigned char>(png[at + 1]) << 16 |
            static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]));
    };
    return {be32(16), be32(20)};
}

TEST(CommandLine, EveryOptionSetsItsSettingAndWinsOverItsVariable) {
    const std::string dir = test::temp_dir(), shots = dir + "/shots", trace = dir + "/trace";
    // Every variable set to a value that is no choice: the options alone decide.
    const test::Process p = test::run_binary(
        {"DRAVENOK_HOST=Headless", "DRAVENOK_ADAPTER=none", "DRAVENOK_SCALE=fit", "DRAVENOK_TERMINAL_PIXELS=yes",
         "DRAVENOK_SNAPSHOTS=" + dir + "/not-these", "DRAVENOK_TRACE=" + dir + "/not-this"},
        "\r\033", "",
        {"--host=headless", "--adapter=ega", "--scale=integer", "--terminal-pixels=1", "--snapshots=" + shots,
         "--screenshots=" + dir + "/pictures", "--trace=" + trace, "--alfa=45", "--beta=-5", "--otoceni=2.5",
         "--posunuti=.75", "--zvetseni=1e"});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "");
    // The second snapshot is the picture drawn after Enter. Its 350 rows show that --adapter=ega
    // was followed, not the variable's none.
    EXPECT_EQ(png_size(shots + "/0002.png"), std::pair(640u, 350u));  // the EGA's picture
    // 13 is the Enter typed above, so the trace went to the option's path and holds the keys read.
    EXPECT_FALSE(test::lines_starting(test::read_file(trace), "getch -> 13").empty());
    struct stat st;
    // Neither path given by a variable may have been created, not even beside the right one.
    EXPECT_NE(stat((dir + "/not-these").c_str(), &st), 0);
    EXPECT_NE(stat((dir + "/not-this").c_str(), &st), 0);
    // The first snapshot's text is the help screen, where the initial values can be read back as
    // shown: .75 appears as 0.75, and 1e, an exponent without digits, as 1.00.
    const std::string help = test::read_file(shots + "/0001.txt");
    for (const char* line : {"Uhel ALFA pro osu x (45 stupnu):  45", "Uhel BETA pro osu y (0 stupnu) :  -5",
                             "otacet    ? (10) : 2.50", "posouvat  ? (10) : 0.75", "zvetsovat ? (1.1): 1.00"})
        EXPECT_NE(help.find(line), std::string::npos) << line << " not in\n" << help;

    // Without options the variables count, as before.
    const test::Process v = test::run_binary({headless, "DRAVENOK_ADAPTER=none"}, "\r", "", {"--snapshots=" + shots});
    // The run above with an adapter ended with 0, so 255 shows that none was taken from the
    // variable although another setting came from an option.
    EXPECT_EQ(v.status, 255);
}

TEST(CommandLine, AnythingElseIsAUsageErrorBeforeAnythingIsShown) {
    // One command line and the error it must give. The rows cover, in turn, the shape of options,
    // guesses at misspelt ones, and values that are refused.
    struct Usage {
        std::vector<std::string> args;
        std::string message;  // the whole line, or its start when it ends in "..."
    } usages[] = {
        {{"--bogus"}, "dravenok: unknown option '--bogus'; try --help"},
        {{"-x"}, "dravenok: unknown option '-x'; try --help"},
        {{"stray"}, "dravenok: unexpected argument 'stray'; try --help"},
        {{"--alfa=45", "--", "--beta=5"}, "dravenok: unexpected argument '--beta=5'; try --help"},
        {{"--adapter"}, "dravenok: the option '--adapter' needs a value; try --help"},
        {{"--version=2"}, "dravenok: the option '--version' takes no value; try --help"},
        {{"--s=x"}, "dravenok: ambiguous option '--s=x' (--snapshots, --scale, --screenshots); try --help"},
        // The option likely meant: written with one dash, misspelt, or both; with its value.
        {{"-host=headless"}, "dravenok: unknown option '-host=headless'; did you mean --host=headless?"},
        {{"-help"}, "dravenok: unknown option '-help'; did you mean --help?"},
        {{"-ver"}, "dravenok: unknown option '-ver'; did you mean --version?"},
        {{"-sc"}, "dravenok: unknown option '-sc'; did you mean --scale or --screenshots?"},
        {{"--hots"}, "dravenok: unknown option '--hots'; did you mean --host?"},
        {{"--hots=terminal"}, "dravenok: unknown option '--hots=terminal'; did you mean --host=terminal?"},
        {{"-hots=window"}, "dravenok: unknown option '-hots=window'; did you mean --host=window?"},
        {{"--numbres=n.jsonl"}, "dravenok: unknown option '--numbres=n.jsonl'; did you mean --numbers=n.jsonl?"},
        {{"--recrod-delay=50"}, "dravenok: unknown option '--recrod-delay=50'; did you mean --record-delay=50?"},
        {{"--snapshts=s"}, "dravenok: unknown option '--snapshts=s'; did you mean --snapshots=s?"},
        {{"--tarce"}, "dravenok: unknown option '--tarce'; did you mean --trace?"},
        {{"--alfaa=4"}, "dravenok: unknown option '--alfaa=4'; did you mean --alfa=4?"},
        {{"--bta=4"}, "dravenok: unknown option '--bta=4'; did you mean --beta=4?"},
        {{"--hst"}, "dravenok: unknown option '--hst'; did you mean --host?"},
        // Too far from every option, or too short to guess from: no guess.
        {{"--zoom=2"}, "dravenok: unknown option '--zoom=2'; try --help"},
        {{"--xy"}, "dravenok: unknown option '--xy'; try --help"},
        {{"-q"}, "dravenok: unknown option '-q'; try --help"},
        {{"--adapter=VGA"}, "dravenok: --adapter must be one of: vga ega none"},
        {{"--host=tty"}, "dravenok: --host must be one of: window terminal headless"},
        {{"--scale=fit"}, "dravenok: --scale must be one of: aspect integer"},
        {{"--terminal-pixels=2"}, "dravenok: --terminal-pixels must be one of: 0 1"},
        {{"--alfa=1000"},
         "dravenok: --alfa=1000 is not what its field on the help screen takes: a whole number of at most 3..."},
        {{"--beta=4.5"}, "dravenok: --beta=4.5 is not what its field..."},
        {{"--otoceni=123456"},
         "dravenok: --otoceni=123456 is not what its field on the help screen takes: a number of at most 5..."},
        {{"--posunuti="}, "dravenok: --posunuti= is not what..."},
        {{"--zvetseni=x"}, "dravenok: --zvetseni=x is not what..."},
        {{"--screenshots="}, "dravenok: --screenshots must name a directory"},
        {{"--record=run.png"}, "dravenok: --record must name a .gif file"},
        {{"--record=dir/.gif"}, "dravenok: --record must name a .gif file"},
        // Named as the user named it: the option, not its variable.
        {{"--host=window"}, "dravenok: --host=window needs a display (DISPLAY or WAYLAND_DISPLAY) that can be opened"},
        {{"--host=terminal"}, "dravenok: --host=terminal needs standard input and output on a terminal"},
    };
    for (const Usage& u : usages) {
        // A fresh directory for each row, so that no earlier run can have left the snapshots whose
        // absence is checked below.
        const std::string shots = test::temp_dir() + "/shots";
        // Both display variables are emptied so that --host=window fails even when the tests run
        // on a desktop. The headless host comes from the variable, so rows with --host also have
        // the option override it.
        const test::Process p = test::run_binary(
            {headless, "DRAVENOK_SNAPSHOTS=" + shots, "DISPLAY=", "WAYLAND_DISPLAY="}, "\033", "", u.args);
        EXPECT_EQ(p.status, 2) << u.args[0];
        EXPECT_EQ(p.out, "") << u.args[0];
        if (u.message.ends_with("...")) {
            // Compares the start without the three dots. As the rest of the text is left open, the
            // next two checks still require exactly one line, ended by its newline.
            EXPECT_EQ(p.err.rfind(u.message.substr(0, u.message.size() - 3), 0), 0u) << p.err;
            EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
            EXPECT_TRUE(p.err.ends_with('\n'));
        } else {
            EXPECT_EQ(p.err, u.message + "\n");
        }
        struct stat st;
        EXPECT_NE(stat(shots.c_str(), &st), 0) << "shown despite " << u.args[0];
    }
    // The same two refusals reached through variables: the message must name the variable, because
    // that is what the user set.
    const test::Process variable = test::run_binary({"DRAVENOK_HOST=terminal"}, "\033");
    EXPECT_EQ(variable.err, "dravenok: DRAVENOK_HOST=terminal needs standard input and output on a terminal\n");
    // The name contains .GIF but ends in .txt, so it is the ending that has to count.
    const test::Process gif = test::run_binary({headless, "DRAVENOK_RECORD=run.GIF.txt"}, "\033");
    EXPECT_EQ(gif.err, "dravenok: DRAVENOK_RECORD must name a .gif file\n");
}

// Where F12 and F11 save: --help, the man page and docs/hosts.md give the one text, word for
// word (the roff source's minus signs and line breaks aside).
TEST(CommandLine, TheDocumentsGiveThePicturesFolderAsHelpDoes) {
    // Reduces a text to words with single blanks, so that line breaks and indentation do not
    // matter: "a\n  b\-c" becomes "a b-c". Both the sentence sought and the documents pass through
    // it.
    auto words = [](std::string text) {
        std::string out;
        // Erasing the backslash leaves `at` on the minus sign, so the search goes on from there
        // without a step of its own.
        for (size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;) text.erase(at, 1);
        for (const char c : text)
            if (!(c == ' ' || c == '\n') || (!out.empty() && out.back() != ' ')) out += c == '\n' ? ' ' : c;
        return out;
    };
    const std::string one = words(pictures_folder_text);
    const std::string help = test::run_binary({}, "", "", {"--help"}).out;
    for (const char* file : {"/packaging/dravenok.6", "/docs/hosts.md"})
        EXPECT_NE(words(test::read_file(std::string(DRAVENOK_SOURCE_DIR) + file)).find(one), std::string::npos)
            << file << " does not say: " << one;
    EXPECT_NE(words(help).find(one), std::string::npos);
}

// --help and --version into an output that takes nothing (a full disk, a closed descriptor):
// status 1, so that `dravenok --help > file` on a full disk is not taken for a success.
TEST(CommandLine, HelpAndVersionThatCannotBeWrittenEndWith1) {
    for (const char* arg : {"--help", "--version"}) {
        // Writing to /dev/full fails as on a full disk; the null entry stands for a closed
        // descriptor. The cast gives both entries of the list the same type, which the loop needs.
        for (const char* output : {"/dev/full", static_cast<const char*>(nullptr)}) {
            const pid_t pid = fork();
            if (pid == 0) {
                if (output) {
                    const int fd = open(output, O_WRONLY);
                    dup2(fd, STDOUT_FILENO);
                } else {
                    close(STDOUT_FILENO);
                }
                execl(DRAVENOK_BINARY, DRAVENOK_BINARY, arg, static_cast<char*>(nullptr));
                // Reached only if the program could not be started; 121 keeps that apart from the
                // expected 1.
                _exit(121);
            }
            int wstatus = 0;
            waitpid(pid, &wstatus, 0);
            // Death by a signal counts as -1, so a crash cannot pass for the status 1.
            EXPECT_EQ(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, 1)
                << arg << " into " << (output ? output : "closed");
        }
    }
}

}  // namespace
}  // namespace dravenok
