// The entry point and the command loop: one key, one command, until Esc.
#include "pc/console.h"
#include "pc/graphics.h"
#include "pc/runtime.h"
#include "program/geometry.h"
#include "program/program.h"
#include "program/rounding.h"
#include "program/workings.h"

namespace dravenok {
namespace {

// The rotation step in whole degrees: otoceni truncated, its low 16 bits as a signed int.
// A step too large to truncate to 64 bits turns by 0 degrees.
int16_t uhel_otoceni() {
    int64_t t;
    return truncate64(otoceni, &t) ? static_cast<int16_t>(static_cast<uint16_t>(t)) : 0;
}

struct Prikaz {
    int16_t znak;
    void (*akce)(int16_t& konec);
};

// The command table; a value found in no entry does nothing.
const Prikaz prikazy[] = {
    {'x', [](int16_t&) { otoc3d('x', uhel_otoceni()); }},
    {'y', [](int16_t&) { otoc3d('y', uhel_otoceni()); }},
    {'z', [](int16_t&) { otoc3d('z', uhel_otoceni()); }},
    {'w', [](int16_t&) { posun3d(0, posunuti); }},
    {'s', [](int16_t&) { posun3d(0, -posunuti); }},
    {'h', [](int16_t&) { posun3d(1, posunuti); }},
    {'n', [](int16_t&) { posun3d(1, -posunuti); }},
    {'q', [](int16_t&) { posun3d(2, posunuti); }},
    {'a', [](int16_t&) { posun3d(2, -posunuti); }},
    {'v', [](int16_t&) { zvec3d(zvetseni); }},
    {'b',
     [](int16_t&) {
         const float zmenseni = 1 / zvetseni;
         zvec3d(zmenseni);
     }},
    {'p',
     [](int16_t&) {
         closegraph();
         init();
     }},
    {27, [](int16_t& konec) { konec = 1; }},
};

}  // namespace

int main() {
    vektory();
    init();
    int16_t konec = 0;
    do {
        int16_t znak = static_cast<int16_t>(getch());
        if (znak >= 'A' && znak <= 'Z') znak = static_cast<int16_t>(tolower(znak));
        for (const Prikaz& p : prikazy)
            if (p.znak == znak) {
                note_command_key(znak);
                p.akce(konec);
            }
    } while (konec == 0);
    closegraph();
    _setcursortype(2);
    return 0;
}

}  // namespace dravenok
