// The window's keys by name: SDL's key presses as the PC's key map reads them.
#include <SDL.h>

#include "keys/keymap.h"

// Last: it brings Xlib, whose macros would clash with the names above.
#include "hosts/window.h"

namespace dravenok::window {
namespace {

struct NamedKey {
    SDL_Keycode sym;
    Key key;
};
constexpr NamedKey named_keys[] = {
    {SDLK_UP, Key::up},          {SDLK_DOWN, Key::down},
    {SDLK_LEFT, Key::left},      {SDLK_RIGHT, Key::right},
    {SDLK_HOME, Key::home},      {SDLK_END, Key::end},
    {SDLK_PAGEUP, Key::page_up}, {SDLK_PAGEDOWN, Key::page_down},
    {SDLK_INSERT, Key::insert},  {SDLK_DELETE, Key::del},
    {SDLK_F1, Key::f1},          {SDLK_F2, Key::f2},
    {SDLK_F3, Key::f3},          {SDLK_F4, Key::f4},
    {SDLK_F5, Key::f5},          {SDLK_F6, Key::f6},
    {SDLK_F7, Key::f7},          {SDLK_F8, Key::f8},
    {SDLK_F9, Key::f9},          {SDLK_F10, Key::f10},
    {SDLK_RETURN, Key::enter},   {SDLK_KP_ENTER, Key::enter},
    {SDLK_ESCAPE, Key::escape},  {SDLK_BACKSPACE, Key::backspace},
    {SDLK_TAB, Key::tabulator},
};
// The keypad without Num Lock: the cursor and editing keys it is labelled with.
constexpr NamedKey keypad_keys[] = {
    {SDLK_KP_8, Key::up},     {SDLK_KP_2, Key::down},     {SDLK_KP_4, Key::left},    {SDLK_KP_6, Key::right},
    {SDLK_KP_7, Key::home},   {SDLK_KP_1, Key::end},      {SDLK_KP_9, Key::page_up}, {SDLK_KP_3, Key::page_down},
    {SDLK_KP_0, Key::insert}, {SDLK_KP_PERIOD, Key::del},
};

}  // namespace

PressedKey pressed_key(const SDL_Keysym& k) {
    PressedKey p;
    p.mods = {(k.mod & KMOD_SHIFT) != 0, (k.mod & KMOD_CTRL) != 0, (k.mod & KMOD_ALT) != 0};
    // Right Alt alone is AltGr: on the layouts that have it, it types characters.
    p.alt_gr = (k.mod & KMOD_RALT) && !(k.mod & KMOD_LALT);
    for (const NamedKey& n : named_keys)
        if (n.sym == k.sym) p.key = n.key;
    if (!(k.mod & KMOD_NUM))
        for (const NamedKey& n : keypad_keys)
            if (n.sym == k.sym) p.key = n.key;
    // A key's code is the character it types without modifiers, unless it has none.
    if (!(k.sym & SDLK_SCANCODE_MASK)) p.character = static_cast<char32_t>(k.sym);
    if (k.sym >= 0 && k.sym < 128) p.place = static_cast<char>(k.sym);
    return p;
}

}  // namespace dravenok::window
