// The bytes a terminal sends for its keys, turned into the PC's key values: the escape
// sequences of xterm, VT220, rxvt, the Linux console, tmux and screen, Alt as an Esc before a
// key, and characters in UTF-8 (or Latin-1) mapped to code page 437. A small state machine
// with no terminal, curses or clock behind it: the host feeds it bytes, and tells it when no
// byte came within its wait (sequence_wait_ms), which is what tells a lone Esc from a sequence.
#pragma once

#include <cstdint>

namespace dravenok {

// How long the host waits for the next byte of an open sequence. A sequence split across
// reads by a slow or remote link (an ssh hop, a loaded tmux) arrives tens of milliseconds
// apart; a lone Esc is kept waiting this long, so 100 ms: the editors' usual wait, long enough
// for such links and short enough that Esc still feels at once.
constexpr int sequence_wait_ms = 100;

// At most this many values come out of one byte or one timeout.
constexpr int max_key_values = 20;

// Values in the order the program reads them: character codes 1-255, or 0 and then a scan
// code for a key without one (a pair never split between two calls).
struct KeyValues {
    int count = 0;
    uint8_t value[max_key_values + 4];
};

class TerminalKeys {
  public:
    // `utf8`: characters arrive in UTF-8; otherwise each byte from 128 up is a Latin-1 one.
    explicit TerminalKeys(bool utf8 = true) : utf8_(utf8) {}

    // The values that this byte completes (none while a sequence is still open).
    KeyValues feed(uint8_t byte);
    // No byte came within the wait: what is open ends as it stands (a lone Esc is the key
    // Esc, Esc O is Alt+O, a character cut short is dropped).
    KeyValues timed_out();
    // True while bytes wait for what follows them: the host should wait only so long.
    bool waiting() const { return state_ != State::ground; }

  private:
    enum class State : uint8_t { ground, escape, csi, linux_function, ss3, utf8 };
    static constexpr int max_parameters = 16;  // bytes between "Esc [" and the final byte

    void ground(uint8_t byte, KeyValues& out);
    void start_character(uint8_t byte, KeyValues& out);
    void finish_csi(uint8_t final, KeyValues& out);
    void finish_ss3(uint8_t final, KeyValues& out);
    void replay_csi(KeyValues& out);
    void end_sequence();

    bool utf8_;
    State state_ = State::ground;
    bool alt_ = false;  // an Esc came before the sequence now open
    uint8_t parameters_[max_parameters];
    int length_ = 0;
    char32_t character_ = 0;  // UTF-8: the bits so far,
    int missing_ = 0;         // the continuation bytes still to come,
    char32_t least_ = 0;      // and the least character of this length (shorter forms are refused)
};

}  // namespace dravenok
