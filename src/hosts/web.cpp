// The web host: the screen's pixels handed to the page, keys from the page's keyboard events.
// Built only with Emscripten (make web), with Asyncify: the key wait suspends the program
// until a key event has queued a value, so the browser runs on and nothing polls. The page
// (web/index.html, web/page.js) draws and lays out the screen, turns taps on its on-screen
// keys into key events, keeps its own controls' keys, and says when the program has ended.
// The keys of the page's link come first, and every value the program reads is told to the
// page, which keeps them for the link to the picture. While the page's Numbers panel is open,
// each key wait hands it the numbers' panel lines (numbers/panel.h). While keys are waiting
// the browser gets a turn every few milliseconds.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "hosts/host.h"
#include "keys/keymap.h"
#include "numbers/panel.h"
#include "pc/cp437.h"
#include "pictures/record.h"
#include "pictures/render.h"

namespace dravenok {
namespace {

// The canvas's bytes are R, G, B, A in memory order: a little-endian 0xAABBGGRR.
std::array<uint32_t, 16> rgba_of_pc_colours() {
    std::array<uint32_t, 16> lut{};
    for (size_t i = 0; i < 16; ++i) {
        const uint32_t c = pc_colours[i];
        lut[i] = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
    return lut;
}

struct Web {
    std::array<uint32_t, max_width * max_height> frame;  // the canvas's pixels, the view's width a row
    std::deque<unsigned char> keys;                      // typed ahead of the program
    const Screen* screen = nullptr;                      // the screen last shown, for a recording's first frame
    double turn = 0;                                     // when the browser last had a turn, in ms
};
Web web;

struct NamedKey {
    const char* name;  // KeyboardEvent.key
    Key key;
};
constexpr NamedKey named_keys[] = {
    {"ArrowUp", Key::up},
    {"ArrowDown", Key::down},
    {"ArrowLeft", Key::left},
    {"ArrowRight", Key::right},
    {"Home", Key::home},
    {"End", Key::end},
    {"PageUp", Key::page_up},
    {"PageDown", Key::page_down},
    {"Insert", Key::insert},
    {"Delete", Key::del},
    {"F1", Key::f1},
    {"F2", Key::f2},
    {"F3", Key::f3},
    {"F4", Key::f4},
    {"F5", Key::f5},
    {"F6", Key::f6},
    {"F7", Key::f7},
    {"F8", Key::f8},
    {"F9", Key::f9},
    {"F10", Key::f10},
    {"Enter", Key::enter},
    {"Escape", Key::escape},
    {"Backspace", Key::backspace},
    {"Tab", Key::tabulator},
};

// The one character of a UTF-8 string, or 0 when it holds none or more than one.
char32_t single_character(const char* s) {
    const char32_t c = read_utf8(s);
    return *s == 0 ? c : 0;
}

// The letter or digit of a key's place, which the event's `code` names on every layout, also
// where Alt composes another character.
char place_of(const char* code) {
    if (std::strncmp(code, "Key", 3) == 0 && code[3] && !code[4]) return code[3];
    if (std::strncmp(code, "Digit", 5) == 0 && code[5] && !code[6]) return code[5];
    return 0;
}

// Queues the values the PC's keyboard read gave for this key; false for a key that gives
// none, which stays the browser's (its shortcuts, Meta, dead keys, lone modifiers).
bool queue_key(const EmscriptenKeyboardEvent& e) {
    if (e.metaKey) return false;
    PressedKey p;
    for (const NamedKey& k : named_keys)
        if (std::strcmp(e.key, k.name) == 0) p.key = k.key;
    // The browser keeps Ctrl and Alt with the keys that have a control character (Ctrl+Tab).
    if (p.key >= Key::enter && p.key <= Key::tabulator && (e.ctrlKey || e.altKey)) return false;
    // A browser reports AltGr as Ctrl with Alt.
    p.alt_gr = e.ctrlKey && e.altKey;
    p.mods = {e.shiftKey != 0, e.ctrlKey && !p.alt_gr, e.altKey != 0};
    p.character = single_character(e.key);
    p.place = place_of(e.code);
    const PressValues v = press_values(p);
    const size_t before = web.keys.size();
    for (int i = 0; i < v.count; ++i) web.keys.push_back(static_cast<unsigned char>(v.value[i]));
    if (const int code = v.typing ? unicode_to_cp437(p.character) : 0; code > 0)
        web.keys.push_back(static_cast<unsigned char>(code));
    return web.keys.size() > before;
}

// clang-format off
EM_JS(void, wake_program, (), {
    const wake = Module.wakeProgram;
    Module.wakeProgram = null;
    if (wake) wake();
});
// clang-format on

// Suspends the program until wake_program.
// clang-format off
EM_ASYNC_JS(void, sleep_until_woken, (), { await new Promise(resolve => { Module.wakeProgram = resolve; }); });
// clang-format on

// Suspends the program for one turn of the browser's event loop: a message, which unlike a
// timer is not held back to 4 ms when it comes again and again.
// clang-format off
EM_ASYNC_JS(void, give_a_turn, (), {
    await new Promise(resolve => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(null);
    });
});
// clang-format on

// How much of the program's work on keys already waiting the browser waits for, at most.
constexpr double turn_ms = 5;

// clang-format off
EM_JS(bool, page_shows_screens, (), { return !!Module.showScreen; });
// clang-format on

// The i-th key value of the page's link, or -1 past its last.
// clang-format off
EM_JS(int, link_key, (int i), {
    const keys = Module.linkKeys;
    return keys && i < keys.length ? keys[i] : -1;
});
// clang-format on

// Tells the page the key value the program has just read.
// clang-format off
EM_JS(void, key_read, (int value), {
    if (Module.keyRead) Module.keyRead(value);
});
// clang-format on

// Hands `frame` (width by height RGBA pixels), of which the rectangle x, y, w, h changed, to
// the page, which draws it.
// clang-format off
EM_JS(void, put_frame, (const uint32_t* frame, int width, int height, int x, int y, int w, int h), {
    Module.showScreen(new Uint8ClampedArray(HEAPU8.buffer, frame, width * height * 4), width, height, x, y, w, h);
});
// clang-format on

// Hands the text screen's 25 rows (UTF-8, a line each) to the page, which has them as text
// beside the pixels.
// clang-format off
EM_JS(void, put_text, (const char* rows), { if (Module.showText) Module.showText(UTF8ToString(rows)); });
// clang-format on

// The page's Record button: a recording in memory (the page has no files) while it runs,
// handed to the browser as a download when it stops. The button asks (Module.recordAsked) and
// wakes the key wait, so that the recorder runs on the program's own stack.
constexpr const char* record_name = "dravenok.gif";

// clang-format off
EM_JS(bool, take_record_request, (), {
    const asked = Module.recordAsked;
    Module.recordAsked = false;
    return asked;
});
// clang-format on

// clang-format off
EM_JS(void, show_recording, (bool on), { if (Module.showRecording) Module.showRecording(on); });
// clang-format on

// clang-format off
EM_JS(void, offer_download, (const uint8_t* data, size_t size, const char* name), {
    if (Module.lastRecording) URL.revokeObjectURL(Module.lastRecording);
    Module.lastRecording = URL.createObjectURL(new Blob([HEAPU8.slice(data, data + size)], {type: "image/gif"}));
    const link = document.createElement("a");
    link.href = Module.lastRecording;
    link.download = UTF8ToString(name);
    link.click();
});
// clang-format on

void toggle_recording() {
    if (recording()) {
        stop_recording();
        const std::vector<uint8_t> gif = take_recording_in_memory();
        if (!gif.empty()) offer_download(gif.data(), gif.size(), record_name);
    } else if (start_recording_in_memory(record_name, 0) && web.screen) {
        record_frame(*web.screen);
    }
    show_recording(recording());
}

// The page's Numbers panel, open or not; opening it wakes the key wait, so that the numbers of
// the wait come at once.
// clang-format off
EM_JS(bool, numbers_open, (), { return !!Module.numbersOpen; });
// clang-format on

// Hands the panel's lines (a "\n" after each) to the page, which typesets them.
// clang-format off
EM_JS(void, put_numbers, (const char* lines), { Module.showNumbers(UTF8ToString(lines)); });
// clang-format on

// The numbers of this key wait, the lines every host's panel shows, when the panel is open.
void hand_numbers() {
    if (!numbers_open()) return;
    const std::vector<std::string>& lines = numbers_panel_lines();
    if (lines.empty()) return;
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    put_numbers(text.c_str());
}

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void*) {
    if (!queue_key(*e)) return false;
    wake_program();
    return true;  // the browser does not act on a key the program takes
}

bool web_available() { return true; }

bool web_open(const HostOptions&) {
    web.keys.clear();
    for (int i = 0, value; (value = link_key(i)) >= 0; ++i) web.keys.push_back(static_cast<unsigned char>(value));
    web.turn = emscripten_get_now();
    if (!page_shows_screens()) {
        std::fprintf(stderr, "dravenok: the page has no place for the screen (Module.showScreen)\n");
        return false;
    }
    // The whole document's keys, so that a click beside the screen does not take them away.
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, on_key_down);
    return true;
}

void web_close() { emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, true, nullptr); }

bool web_keys_waiting() { return !web.keys.empty(); }

void web_show(const Screen& s, Rect r) {
    web.screen = &s;
    if (r.empty()) return;
    const int w = s.view_width(), h = s.view_height();
    static const std::array<uint32_t, 16> lut = rgba_of_pc_colours();
    render_pixels(s, r, &web.frame[static_cast<size_t>(r.y0) * w + r.x0], w, lut);
    put_frame(web.frame.data(), w, h, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    if (s.mode == Mode::text) {
        std::string rows;
        for (const auto& row : s.cells) {
            for (const Cell& c : row) append_utf8(rows, cp437_unicode[c.ch]);
            rows += '\n';
        }
        put_text(rows.c_str());
    }
}

int web_wait_key() {
    if (!web.keys.empty() && emscripten_get_now() - web.turn >= turn_ms) {
        give_a_turn();
        web.turn = emscripten_get_now();
    }
    for (;;) {
        // A press of Record while the program worked on keys is taken at its next wait, once
        // there is a screen to begin the recording with.
        if (web.screen && take_record_request()) toggle_recording();
        if (!web.keys.empty()) break;
        hand_numbers();
        sleep_until_woken();
        web.turn = emscripten_get_now();
    }
    const int key = web.keys.front();
    web.keys.pop_front();
    key_read(key);
    return key;
}

void web_restore() {}

}  // namespace

const Host host_web = {web_available, web_open, web_close, web_keys_waiting, web_show, web_wait_key, web_restore};

}  // namespace dravenok
