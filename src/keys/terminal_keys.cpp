// The terminal's key decoder. A key the PC had arrives as its values; a sequence of a key the
// PC did not have (F11, F12, the keypad's middle, Shift+Tab) or one this decoder does not know
// delivers nothing; bytes that turn out to be no sequence after all are keys of their own, the
// Esc before them Alt with the first.
#include "keys/terminal_keys.h"

#include <cstddef>

#include "keys/keymap.h"
#include "pc/cp437.h"

namespace dravenok {
namespace {

constexpr uint8_t esc = 0x1B;

void put(KeyValues& out, int value) {
    if (out.count < static_cast<int>(sizeof out.value)) out.value[out.count++] = static_cast<uint8_t>(value);
}

void put_key(KeyValues& out, Key key, Modifiers mods) {
    put(out, 0);
    put(out, scan_code(key, mods));
}

// A character typed: its code page 437 code, or nothing where the code page has none.
void character(KeyValues& out, char32_t c) {
    if (c == 0) {  // Ctrl+2 (Ctrl+@), as the PC gave it
        put(out, 0);
        put(out, 3);
    } else if (c == 127) {  // the Backspace of most terminals
        put(out, 8);
    } else if (c < 128) {
        put(out, static_cast<int>(c));
    } else if (const int code = unicode_to_cp437(c); code > 0) {
        put(out, code);
    }
}

// Esc and then a byte below 128: Alt with a letter or a digit has a scan code, any other key
// with Alt gives its own character.
void alt_character(KeyValues& out, uint8_t byte) {
    if (const int scan = alt_scan_code(static_cast<char>(byte)); scan >= 0) {
        put(out, 0);
        put(out, scan);
    } else {
        character(out, byte);
    }
}

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4. False for a value beyond them.
bool modifiers_of(int parameter, Modifiers& mods) {
    if (parameter < 1 || parameter > 8) return false;
    const int bits = parameter - 1;
    mods.shift = mods.shift || (bits & 1) != 0;
    mods.alt = mods.alt || (bits & 2) != 0;
    mods.ctrl = mods.ctrl || (bits & 4) != 0;
    return true;
}

// Keys numbered before "~" (or rxvt's "$", "^" and "@"), VT220 style.
struct Numbered {
    int number;
    Key key;
    bool shift;
};
constexpr Numbered numbered[] = {
    {1, Key::home, false},  // Find, where the PC's Home is (the Linux console, tmux, screen)
    {2, Key::insert, false},
    {3, Key::del, false},
    {4, Key::end, false},  // Select, where the PC's End is
    {5, Key::page_up, false},
    {6, Key::page_down, false},
    {7, Key::home, false},  // rxvt
    {8, Key::end, false},
    {11, Key::f1, false},  // rxvt's F1-F4; xterm's are SS3 P-S
    {12, Key::f2, false},
    {13, Key::f3, false},
    {14, Key::f4, false},
    {15, Key::f5, false},
    {17, Key::f6, false},
    {18, Key::f7, false},
    {19, Key::f8, false},
    {20, Key::f9, false},
    {21, Key::f10, false},
    // 23 and 24 are F11 and F12, which the PC's program never saw. F13-F20 follow the function
    // keys' common numbering, twelve to a modifier: Shift with F1-F8, which is what the Linux
    // console's usual keymaps send for them (rxvt sends them for Shift with F3-F10).
    {25, Key::f1, true},
    {26, Key::f2, true},
    {28, Key::f3, true},
    {29, Key::f4, true},
    {31, Key::f5, true},
    {32, Key::f6, true},
    {33, Key::f7, true},
    {34, Key::f8, true},
};

// Keys named by the final byte of "Esc [ 1 ; m X" or "Esc O X".
struct Lettered {
    char final;
    Key key;
};
constexpr Lettered lettered[] = {
    {'A', Key::up},  {'B', Key::down}, {'C', Key::right}, {'D', Key::left}, {'H', Key::home},
    {'F', Key::end}, {'P', Key::f1},   {'Q', Key::f2},    {'R', Key::f3},   {'S', Key::f4},
};

// The keypad in application mode where it stands for cursor keys: its corners. Its other keys
// gave nothing before and still do.
constexpr Lettered keypad[] = {{'w', Key::home}, {'y', Key::page_up}, {'q', Key::end}, {'s', Key::page_down}};

// rxvt: Shift with the arrows as "Esc [ a-d", Ctrl with them as "Esc O a-d".
constexpr Lettered rxvt_arrows[] = {{'a', Key::up}, {'b', Key::down}, {'c', Key::right}, {'d', Key::left}};

template <size_t n>
const Lettered* find_in(const Lettered (&table)[n], uint8_t final) {
    for (const Lettered& l : table)
        if (l.final == final) return &l;
    return nullptr;
}

// The numbers of a parameter string "n" or "n;m" (an empty one is -1); false for anything else.
bool read_parameters(const uint8_t* p, int length, int (&values)[2], int& count) {
    values[0] = values[1] = -1;
    count = length > 0 ? 1 : 0;
    for (int i = 0; i < length; ++i) {
        const uint8_t c = p[i];
        if (c == ';') {
            if (count == 2) return false;
            ++count;
        } else if (c >= '0' && c <= '9') {
            int& v = values[count - 1];
            v = v < 0 ? c - '0' : (v < 10000 ? v * 10 + (c - '0') : v);
        } else {
            return false;  // private markers, sub-parameters, intermediates: no key's
        }
    }
    return true;
}

}  // namespace

void TerminalKeys::end_sequence() {
    state_ = State::ground;
    alt_ = false;
    length_ = 0;
}

void TerminalKeys::start_character(uint8_t byte, KeyValues& out) {
    if (!utf8_) {
        character(out, byte);
        return;
    }
    // A lead byte; continuation bytes without one and leads of no character are dropped.
    const int missing = byte >= 0xC2 && byte <= 0xDF   ? 1
                        : byte >= 0xE0 && byte <= 0xEF ? 2
                        : byte >= 0xF0 && byte <= 0xF4 ? 3
                                                       : 0;
    if (missing == 0) return;
    constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    missing_ = missing;
    character_ = byte & (0x3F >> missing);
    least_ = least[missing];
    state_ = State::utf8;
}

void TerminalKeys::ground(uint8_t byte, KeyValues& out) {
    if (byte == esc) {
        state_ = State::escape;
        alt_ = false;
    } else if (byte >= 0x80) {
        start_character(byte, out);
    } else {
        character(out, byte);
    }
}

// An Esc [ that is no sequence after all: Esc with "[" (Alt+[ gives "["), the rest as typed.
void TerminalKeys::replay_csi(KeyValues& out) {
    if (alt_) put(out, 27);
    alt_character(out, '[');
    for (int i = 0; i < length_; ++i) character(out, parameters_[i]);
    end_sequence();
}

void TerminalKeys::finish_csi(uint8_t final, KeyValues& out) {
    int p[2];
    int count;
    Modifiers mods{.alt = alt_};
    const bool plain = read_parameters(parameters_, length_, p, count);
    end_sequence();
    if (!plain) return;
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        if (count < 1 || p[0] < 0 || (count == 2 && final != '~')) return;
        if (count == 2 && !modifiers_of(p[1], mods)) return;
        mods.shift = mods.shift || final == '$' || final == '@';
        mods.ctrl = mods.ctrl || final == '^' || final == '@';
        for (const Numbered& n : numbered)
            if (n.number == p[0]) {
                mods.shift = mods.shift || n.shift;
                put_key(out, n.key, mods);
                return;
            }
        return;
    }
    if (const Lettered* l = find_in(lettered, final)) {
        if (p[0] > 1) return;
        if (count == 2 && !modifiers_of(p[1], mods)) return;
        put_key(out, l->key, mods);
        return;
    }
    if (const Lettered* l = find_in(rxvt_arrows, final); l && count == 0) {
        mods.shift = true;
        put_key(out, l->key, mods);
    }
}

void TerminalKeys::finish_ss3(uint8_t final, KeyValues& out) {
    Modifiers mods{.alt = alt_};
    end_sequence();
    if (final == 'M') {  // the keypad's Enter
        put(out, 13);
    } else if (const Lettered* l = find_in(lettered, final)) {
        put_key(out, l->key, mods);
    } else if (const Lettered* k = find_in(keypad, final)) {
        put_key(out, k->key, mods);
    } else if (const Lettered* a = find_in(rxvt_arrows, final)) {
        mods.ctrl = true;
        put_key(out, a->key, mods);
    }
}

KeyValues TerminalKeys::feed(uint8_t byte) {
    KeyValues out;
    switch (state_) {
        case State::ground: ground(byte, out); break;
        case State::escape:
            if (byte == esc) {
                // Esc Esc: the first is Alt if a sequence follows, else each is the key Esc.
                if (alt_) put(out, 27);
                alt_ = true;
            } else if (byte == '[') {
                state_ = State::csi;
                length_ = 0;
            } else if (byte == 'O') {
                state_ = State::ss3;
            } else {
                const bool alt = alt_;
                end_sequence();
                if (alt) put(out, 27);
                if (byte >= 0x80)
                    start_character(byte, out);  // Alt with a character of its own: the character
                else
                    alt_character(out, byte);
            }
            break;
        case State::csi:
            if (length_ == 0 && byte == '[') {
                state_ = State::linux_function;
            } else if (byte == '$' || (byte >= 0x40 && byte <= 0x7E)) {
                finish_csi(byte, out);
            } else if (byte >= 0x20 && byte <= 0x3F && length_ < max_parameters) {
                parameters_[length_++] = byte;
            } else {
                replay_csi(out);  // a control, Esc, a character, or too long for a key
                ground(byte, out);
            }
            break;
        case State::linux_function:
            if (byte >= 'A' && byte <= 'E') {
                const Modifiers mods{.alt = alt_};
                end_sequence();
                put_key(out, static_cast<Key>(static_cast<int>(Key::f1) + (byte - 'A')), mods);
            } else {
                replay_csi(out);
                character(out, '[');
                ground(byte, out);
            }
            break;
        case State::ss3:
            if (byte >= 0x40 && byte <= 0x7E) {
                finish_ss3(byte, out);
            } else {
                if (alt_) put(out, 27);
                end_sequence();
                alt_character(out, 'O');
                ground(byte, out);
            }
            break;
        case State::utf8:
            if ((byte & 0xC0) == 0x80) {
                character_ = (character_ << 6) | (byte & 0x3F);
                if (--missing_ == 0) {
                    state_ = State::ground;
                    const bool surrogate = character_ >= 0xD800 && character_ <= 0xDFFF;
                    if (character_ >= least_ && character_ <= 0x10FFFF && !surrogate) character(out, character_);
                }
            } else {
                state_ = State::ground;  // the character cut short is dropped
                ground(byte, out);
            }
            break;
    }
    return out;
}

KeyValues TerminalKeys::timed_out() {
    KeyValues out;
    switch (state_) {
        case State::ground:
        case State::utf8: break;
        case State::escape:
            if (alt_) put(out, 27);
            put(out, 27);
            break;
        case State::csi: replay_csi(out); break;
        case State::linux_function:
            replay_csi(out);
            put(out, '[');
            break;
        case State::ss3:
            if (alt_) put(out, 27);
            alt_character(out, 'O');
            break;
    }
    end_sequence();
    return out;
}

}  // namespace dravenok
