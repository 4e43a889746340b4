// The terminal's key decoder against the sequences real terminals send, as their own
// documentation gives them (xterm's control sequences, the VT220's keyboard, rxvt-unicode's
// key codes, the Linux console's default strings, tmux's keys); the values are the PC's, from
// its scan code tables: 0 and the scan code for a key without a character code.
#include "keys/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravenok {
namespace {

using namespace std::string_literals;

// Checks the terminal key decoder by feeding it byte strings and comparing the PC key values that
// come out. Two tables drive most of it: sequences holds whole keys, which have to be finished by
// their last byte, and timed holds input where a pause, a cut or invalid bytes decide the result.
// decode plays the second kind, ending each segment with timed_out as the caller's clock would;
// one decoder lives through all of a call's segments, so state left by one can reach the next. The
// last tests cover Latin-1 input and a long run of Escs.
std::vector<int> values_of(const KeyValues& v) { return std::vector<int>(v.value, v.value + v.count); }

// Feeds each segment byte by byte, with a timeout (no byte in time) after each one.
std::vector<int> decode(const std::vector<std::string>& segments, bool utf8 = true) {
    TerminalKeys keys(utf8);
    std::vector<int> out;
    for (const std::string& s : segments) {
        for (char c : s)
            for (int v : values_of(keys.feed(static_cast<uint8_t>(c)))) out.push_back(v);
        // What the decoder still holds comes out here, after the values of the segment's own
        // bytes: for a lone Esc, feed gives nothing and this gives 27.
        for (int v : values_of(keys.timed_out())) out.push_back(v);
        // A timeout has to settle whatever was open; with something left, the next segment would
        // be read as its continuation.
        EXPECT_FALSE(keys.waiting());
    }
    return out;
}

struct Sequence {
    const char* terminal;
    const char* key;
    // A std::string, as some keys send a NUL byte; the s suffix in the table keeps that byte,
    // where a plain literal would end at it.
    std::string bytes;
    // Empty when the key must give nothing, as F11 and F12 do here.
    std::vector<int> values;
};

// In "1;m" forms, m less one is a sum of Shift 1, Alt 2 and Ctrl 4. So 1;6 is Ctrl+Shift and gives
// Ctrl+Up's 141, while 1;7 is Ctrl+Alt and gives Alt+Up's 152: Alt wins over Ctrl, and Ctrl over
// Shift. Function keys move by block: F1 is 59, with Shift 84, with Ctrl 94, with Alt 104. Where
// Alt has no code for a character, the plain character comes, as for M-, with 44.
const Sequence sequences[] = {
    // xterm: cursor keys in normal and application mode, editing keys, modifiers as "1;m".
    {"xterm", "Up", "\x1b[A", {0, 72}},
    {"xterm", "Up (application)", "\x1bOA", {0, 72}},
    {"xterm", "Down (application)", "\x1bOB", {0, 80}},
    {"xterm", "Right", "\x1b[C", {0, 77}},
    {"xterm", "Left (application)", "\x1bOD", {0, 75}},
    {"xterm", "Home", "\x1b[H", {0, 71}},
    {"xterm", "Home (application)", "\x1bOH", {0, 71}},
    {"xterm", "End (application)", "\x1bOF", {0, 79}},
    {"xterm", "Insert", "\x1b[2~", {0, 82}},
    {"xterm", "Delete", "\x1b[3~", {0, 83}},
    {"xterm", "Page Up", "\x1b[5~", {0, 73}},
    {"xterm", "Page Down", "\x1b[6~", {0, 81}},
    {"xterm", "Shift+Up", "\x1b[1;2A", {0, 72}},
    {"xterm", "Alt+Up", "\x1b[1;3A", {0, 152}},
    {"xterm", "Ctrl+Up", "\x1b[1;5A", {0, 141}},
    {"xterm", "Ctrl+Shift+Up", "\x1b[1;6A", {0, 141}},
    {"xterm", "Ctrl+Alt+Up", "\x1b[1;7A", {0, 152}},
    {"xterm", "Alt+Down", "\x1b[1;3B", {0, 160}},
    {"xterm", "Ctrl+Right", "\x1b[1;5C", {0, 116}},
    {"xterm", "Ctrl+Left", "\x1b[1;5D", {0, 115}},
    {"xterm", "Ctrl+Home", "\x1b[1;5H", {0, 119}},
    {"xterm", "Ctrl+End", "\x1b[1;5F", {0, 117}},
    {"xterm", "Alt+End", "\x1b[1;3F", {0, 159}},
    {"xterm", "Ctrl+Page Up", "\x1b[5;5~", {0, 132}},
    {"xterm", "Ctrl+Page Down", "\x1b[6;5~", {0, 118}},
    {"xterm", "Ctrl+Insert", "\x1b[2;5~", {0, 146}},
    {"xterm", "Ctrl+Delete", "\x1b[3;5~", {0, 147}},
    {"xterm", "Alt+Delete", "\x1b[3;3~", {0, 163}},
    {"xterm", "Shift+Delete", "\x1b[3;2~", {0, 83}},
    {"xterm", "F1", "\x1bOP", {0, 59}},
    {"xterm", "F2", "\x1bOQ", {0, 60}},
    {"xterm", "F3", "\x1bOR", {0, 61}},
    {"xterm", "F4", "\x1bOS", {0, 62}},
    {"xterm", "F5", "\x1b[15~", {0, 63}},
    {"xterm", "F6", "\x1b[17~", {0, 64}},
    {"xterm", "F7", "\x1b[18~", {0, 65}},
    {"xterm", "F8", "\x1b[19~", {0, 66}},
    {"xterm", "F9", "\x1b[20~", {0, 67}},
    {"xterm", "F10", "\x1b[21~", {0, 68}},
    {"xterm", "F11", "\x1b[23~", {}},
    {"xterm", "F12", "\x1b[24~", {}},
    {"xterm", "Shift+F1", "\x1b[1;2P", {0, 84}},
    {"xterm", "Ctrl+F2", "\x1b[1;5Q", {0, 95}},
    {"xterm", "Alt+F3", "\x1b[1;3R", {0, 106}},
    {"xterm", "Ctrl+Shift+F4", "\x1b[1;6S", {0, 97}},
    {"xterm", "Shift+F5", "\x1b[15;2~", {0, 88}},
    {"xterm", "Alt+F6", "\x1b[17;3~", {0, 109}},
    {"xterm", "Ctrl+F10", "\x1b[21;5~", {0, 103}},
    {"xterm", "Ctrl+F12", "\x1b[24;5~", {}},
    {"xterm", "keypad Enter (application)", "\x1bOM", {13}},
    {"xterm", "keypad 7 (application)", "\x1bOw", {0, 71}},
    {"xterm", "keypad 9 (application)", "\x1bOy", {0, 73}},
    {"xterm", "keypad 1 (application)", "\x1bOq", {0, 79}},
    {"xterm", "keypad 3 (application)", "\x1bOs", {0, 81}},
    {"xterm", "keypad 5 (application)", "\x1bOE", {}},
    {"xterm", "Shift+Tab", "\x1b[Z", {}},
    {"xterm", "Backspace", "\x7f", {8}},
    {"xterm", "Alt+x (metaSendsEscape)", "\x1bx", {0, 45}},
    {"xterm", "Alt+Shift+X", "\x1bX", {0, 45}},

    // VT220: the editing keypad and the top row.
    {"VT220", "Find", "\x1b[1~", {0, 71}},
    {"VT220", "Insert Here", "\x1b[2~", {0, 82}},
    {"VT220", "Remove", "\x1b[3~", {0, 83}},
    {"VT220", "Select", "\x1b[4~", {0, 79}},
    {"VT220", "Prev Screen", "\x1b[5~", {0, 73}},
    {"VT220", "Next Screen", "\x1b[6~", {0, 81}},
    {"VT220", "PF1", "\x1bOP", {0, 59}},
    {"VT220", "PF4", "\x1bOS", {0, 62}},
    {"VT220", "F6", "\x1b[17~", {0, 64}},
    {"VT220", "F10", "\x1b[21~", {0, 68}},
    {"VT220", "F11", "\x1b[23~", {}},
    {"VT220", "Down", "\x1b[B", {0, 80}},
    {"VT220", "Delete (<X])", "\x7f", {8}},
    {"VT220", "Backspace", "\x08", {8}},

    // rxvt-unicode: function keys "11~" on, Shift "$", Ctrl "^", Ctrl+Shift "@", Alt an Esc.
    {"rxvt", "F1", "\x1b[11~", {0, 59}},
    {"rxvt", "F2", "\x1b[12~", {0, 60}},
    {"rxvt", "F3", "\x1b[13~", {0, 61}},
    {"rxvt", "F4", "\x1b[14~", {0, 62}},
    {"rxvt", "F5", "\x1b[15~", {0, 63}},
    {"rxvt", "Ctrl+F1", "\x1b[11^", {0, 94}},
    {"rxvt", "Ctrl+F10", "\x1b[21^", {0, 103}},
    {"rxvt", "Shift+F11", "\x1b[23$", {}},
    {"rxvt", "Ctrl+F12", "\x1b[24^", {}},
    {"rxvt", "Home", "\x1b[7~", {0, 71}},
    {"rxvt", "End", "\x1b[8~", {0, 79}},
    {"rxvt", "Shift+Home", "\x1b[7$", {0, 71}},
    {"rxvt", "Ctrl+Home", "\x1b[7^", {0, 119}},
    {"rxvt", "Ctrl+Shift+Home", "\x1b[7@", {0, 119}},
    {"rxvt", "Ctrl+End", "\x1b[8^", {0, 117}},
    {"rxvt", "Ctrl+Insert", "\x1b[2^", {0, 146}},
    {"rxvt", "Shift+Delete", "\x1b[3$", {0, 83}},
    {"rxvt", "Ctrl+Delete", "\x1b[3^", {0, 147}},
    {"rxvt", "Ctrl+Page Up", "\x1b[5^", {0, 132}},
    {"rxvt", "Ctrl+Page Down", "\x1b[6^", {0, 118}},
    {"rxvt", "Shift+Up", "\x1b[a", {0, 72}},
    {"rxvt", "Shift+Left", "\x1b[d", {0, 75}},
    {"rxvt", "Ctrl+Up", "\x1bOa", {0, 141}},
    {"rxvt", "Ctrl+Down", "\x1bOb", {0, 145}},
    {"rxvt", "Ctrl+Right", "\x1bOc", {0, 116}},
    {"rxvt", "Ctrl+Left", "\x1bOd", {0, 115}},
    {"rxvt", "Alt+Up", "\x1b\x1b[A", {0, 152}},
    {"rxvt", "Alt+Shift+Up", "\x1b\x1b[a", {0, 152}},
    {"rxvt", "Alt+Ctrl+Left", "\x1b\x1bOd", {0, 155}},
    {"rxvt", "Alt+F1", "\x1b\x1b[11~", {0, 104}},
    {"rxvt", "Alt+Ctrl+Home", "\x1b\x1b[7^", {0, 151}},
    {"rxvt", "Alt+Page Down", "\x1b\x1b[6~", {0, 161}},
    {"rxvt", "Alt+F12", "\x1b\x1b[24~", {}},
    {"rxvt", "keypad Enter (application)", "\x1bOM", {13}},
    {"rxvt", "Alt+keypad Enter", "\x1b\x1bOM", {13}},

    // The Linux console: F1-F5 as "[[A"-"[[E", Home and End as Find and Select, Shift with
    // F1-F8 as F13-F20 in the usual keymaps, Alt (Meta) as an Esc.
    {"Linux console", "F1", "\x1b[[A", {0, 59}},
    {"Linux console", "F2", "\x1b[[B", {0, 60}},
    {"Linux console", "F5", "\x1b[[E", {0, 63}},
    {"Linux console", "F6", "\x1b[17~", {0, 64}},
    {"Linux console", "F12", "\x1b[24~", {}},
    {"Linux console", "Shift+F1", "\x1b[25~", {0, 84}},
    {"Linux console", "Shift+F2", "\x1b[26~", {0, 85}},
    {"Linux console", "Shift+F3", "\x1b[28~", {0, 86}},
    {"Linux console", "Shift+F4", "\x1b[29~", {0, 87}},
    {"Linux console", "Shift+F5", "\x1b[31~", {0, 88}},
    {"Linux console", "Shift+F8", "\x1b[34~", {0, 91}},
    {"Linux console", "Home", "\x1b[1~", {0, 71}},
    {"Linux console", "End", "\x1b[4~", {0, 79}},
    {"Linux console", "Insert", "\x1b[2~", {0, 82}},
    {"Linux console", "Page Down", "\x1b[6~", {0, 81}},
    {"Linux console", "keypad 5", "\x1b[G", {}},
    {"Linux console", "Left", "\x1b[D", {0, 75}},
    {"Linux console", "Alt+z", "\x1bz", {0, 44}},
    {"Linux console", "Alt+F1 after a prefix Esc", "\x1b\x1b[[A", {0, 104}},
    {"Linux console", "Backspace", "\x7f", {8}},

    // tmux (and screen): what a pane is sent for its keys.
    {"tmux", "Home", "\x1b[1~", {0, 71}},
    {"tmux", "End", "\x1b[4~", {0, 79}},
    {"tmux", "Up", "\x1bOA", {0, 72}},
    {"tmux", "M-Up", "\x1b[1;3A", {0, 152}},
    {"tmux", "C-Home", "\x1b[1;5H", {0, 119}},
    {"tmux", "S-F3", "\x1b[1;2R", {0, 86}},
    {"tmux", "C-F4", "\x1b[1;5S", {0, 97}},
    {"tmux", "M-F1", "\x1b[1;3P", {0, 104}},
    {"tmux", "M-x", "\x1bx", {0, 45}},
    {"tmux",
     "M-1",
     "\x1b"
     "1",
     {0, 120}},
    {"tmux",
     "M-0",
     "\x1b"
     "0",
     {0, 129}},
    {"tmux", "M-,", "\x1b,", {44}},
    {"tmux", "M-Enter", "\x1b\r", {13}},
    {"tmux", "M-BSpace", "\x1b\x7f", {8}},
    {"tmux", "M-C-c", "\x1b\x03", {3}},
    {"tmux", "C-Space", "\0"s, {0, 3}},
    {"tmux", "M-C-Space", "\x1b\0"s, {0, 3}},
    {"tmux", "C-c", "\x03", {3}},
    {"tmux", "C-z", "\x1a", {26}},
    {"tmux", "Tab", "\t", {9}},
    {"tmux", "Enter", "\r", {13}},
    {"tmux", "C-j", "\n", {10}},
    {"tmux", "q", "q", {'q'}},
    {"tmux", "é", "\xc3\xa9", {130}},
    {"tmux", "M-é", "\x1b\xc3\xa9", {130}},
    {"tmux", "ß", "\xc3\x9f", {225}},
    {"tmux", "░", "\xe2\x96\x91", {176}},
    {"tmux", "€ (not in code page 437)", "\xe2\x82\xac", {}},
};

// Each sequence gives its values as soon as its last byte has come, with nothing left open.
TEST(TerminalKeys, SequencesOfRealTerminals) {
    for (const Sequence& s : sequences) {
        // A new decoder for each row keeps a failing one from upsetting the next. Default
        // construction has to mean UTF-8, or the é and ░ rows would fail.
        TerminalKeys keys;
        std::vector<int> got;
        // No timeout comes between the bytes, so the values can only be due to the bytes
        // themselves.
        for (char c : s.bytes)
            for (int v : values_of(keys.feed(static_cast<uint8_t>(c)))) got.push_back(v);
        EXPECT_EQ(got, s.values) << s.terminal << " " << s.key;
        // A decoder could give the right values and still hold bytes back; this check and the next
        // rule that out, and waiting has to be asked before timed_out clears it.
        EXPECT_FALSE(keys.waiting()) << s.terminal << " " << s.key;
        EXPECT_EQ(keys.timed_out().count, 0) << s.terminal << " " << s.key;
    }
}

struct Timed {
    const char* what;
    std::vector<std::string> segments;  // a timeout after each
    // The values of all segments joined, so a row does not show which segment gave which: two Escs
    // at once and two apart both expect 27, 27.
    std::vector<int> values;
};

// A sequence that breaks off comes back as typed characters, its Esc read as Alt on the first one:
// Esc [ 1 ; 5 gives a plain '[', as Alt+[ has no code, then '1', ';' and '5', while Esc O gives 0,
// 24 for Alt+Shift+O. An extra Esc in front of that gives its own 27. A complete sequence that
// names no key gives nothing, and so does invalid UTF-8, though the byte that cuts a character
// short is still read for itself: 0xC3 and then '(' gives '('.
const Timed timed[] = {
    {"Esc alone", {"\x1b"}, {27}},
    {"two Escs at once", {"\x1b\x1b"}, {27, 27}},
    {"two Escs apart", {"\x1b", "\x1b"}, {27, 27}},
    {"three Escs", {"\x1b\x1b\x1b"}, {27, 27, 27}},
    {"Esc, then a sequence's rest too late", {"\x1b", "[A"}, {27, '[', 'A'}},
    {"Esc before Alt+x", {"\x1b\x1bx"}, {27, 0, 45}},
    {"Esc before Alt+Up", {"\x1b\x1b\x1b[A"}, {27, 0, 152}},
    {"Alt+[ (no Alt code of its own)", {"\x1b["}, {'['}},
    {"Alt+Shift+O", {"\x1bO"}, {0, 24}},
    {"Esc before Alt+Shift+O", {"\x1b\x1bO"}, {27, 0, 24}},
    {"Alt+Shift+O, then Esc", {"\x1bO\x1b"}, {0, 24, 27}},
    {"Alt+Shift+O and a digit", {"\x1bO5P"}, {0, 24, '5', 'P'}},
    {"a sequence cut short", {"\x1b[1;5"}, {'[', '1', ';', '5'}},
    {"one cut short by Alt+x", {"\x1b[1\x1bx"}, {'[', '1', 0, 45}},
    {"one cut short by a control", {"\x1b[2\r"}, {'[', '2', 13}},
    {"one cut short after a prefix Esc", {"\x1b\x1b[1"}, {27, '[', '1'}},
    {"the console's F-key prefix alone", {"\x1b[["}, {'[', '['}},
    {"the console's F-key prefix and no F-key", {"\x1b[[Z"}, {'[', '[', 'Z'}},
    {"too long for a key",
     {"\x1b[" + std::string(17, '1') + "A"},
     [] {
         // Braces make this a vector holding '[', not one of 91 elements. The Esc has no value of
         // its own here, so 20 bytes give 19 values: '[', seventeen '1's and 'A'. The row shows
         // only that 17 digits are too many, not where the limit lies.
         std::vector<int> v{'['};
         v.insert(v.end(), 17, '1');
         v.push_back('A');
         return v;
     }()},
    {"bracketed paste around a key", {"\x1b[200~x\x1b[201~"}, {'x'}},
    {"a mouse report", {"\x1b[<0;10;20M"}, {}},
    {"a device attributes reply", {"\x1b[?1;2c"}, {}},
    {"focus in", {"\x1b[I"}, {}},
    {"a modifier beyond Shift, Alt and Ctrl", {"\x1b[1;9A"}, {}},
    {"a key number of no key", {"\x1b[9~"}, {}},
    {"UTF-8 cut short by the wait", {"\xc3", "\xa9"}, {}},
    {"UTF-8 cut short by a character", {"\xc3("}, {'('}},
    {"UTF-8 cut short by Esc", {"\xe2\x96\x1b"}, {27}},
    {"an overlong NUL", {"\xc0\x80"}, {}},
    {"an overlong slash", {"\xe0\x80\xaf"}, {}},
    {"a surrogate", {"\xed\xa0\x80"}, {}},
    {"beyond U+10FFFF", {"\xf4\x90\x80\x80"}, {}},
    {"bytes of no character", {"\xff\xfe\x80z"}, {'z'}},
};

TEST(TerminalKeys, EscTimingAndBytesThatAreNoKey) {
    for (const Timed& t : timed) EXPECT_EQ(decode(t.segments), t.values) << t.what;
}

TEST(TerminalKeys, Latin1) {
    // Each byte is a whole character here, while UTF-8 would take 0xE9 as the start of a longer
    // one. The Esc makes the last é an Alt+é, which has no code, so 130 comes alone.
    EXPECT_EQ(decode({"\xe9\xdf\x1b\xe9"}, false), (std::vector<int>{130, 225, 130}));
    EXPECT_EQ(decode({"\xa4"}, false), std::vector<int>{});  // the currency sign: not in the code page
}

// A paste of Escs: one value each, in bounded work, however many come; a sequence after them
// is still a key.
TEST(TerminalKeys, BurstOfEscs) {
    // At this length, a decoder that went over all earlier Escs at each new one would take about
    // 20 billion steps.
    constexpr int n = 200000;
    TerminalKeys keys;
    long count = 0;
    bool only_esc = true;
    for (int i = 0; i < n; ++i) {
        const KeyValues v = keys.feed(0x1B);
        // ASSERT stops at the first breach, where EXPECT could report 200,000 of them. Together
        // with the final count, this shows that the Escs come out one by one rather than pile up.
        ASSERT_LE(v.count, 1);
        count += v.count;
        if (v.count == 1 && v.value[0] != 27) only_esc = false;
    }
    // After the Escs this can still open a cursor key, so nothing is given yet.
    EXPECT_EQ(keys.feed('[').count, 0);
    EXPECT_EQ(values_of(keys.feed('A')), (std::vector<int>{0, 152}));  // the last Esc made it Alt+Up
    // The first two Escs give nothing, since Esc Esc may begin an Alt key; after that each new one
    // pushes out an earlier one. Two are therefore still held when the loop ends, and the Alt+Up
    // above used them both: 200,000 - 2 = 199,998.
    EXPECT_EQ(count, n - 2);
    EXPECT_TRUE(only_esc);
    // Here a timeout follows the burst, so the two held Escs come out as well and the total is the
    // full n.
    EXPECT_EQ(decode({std::string(n, '\x1b')}).size(), static_cast<size_t>(n));
}

}  // namespace
}  // namespace dravenok
