// The help and settings screen, the first half of init: the keys on the left, the settings on
// the right, edited in place. Enter goes on to the picture, Esc ends the program.
#include <algorithm>

#include "pc/console.h"
#include "pc/runtime.h"
#include "program/geometry.h"
#include "program/program.h"
#include "program/startup.h"
#include "program/texts.h"

namespace dravenok {
namespace {

// How many cells each of the eight value lines took when last written on this visit of the
// screen, or the step editor's fields, where it has echoed into them since.
int delky[8];

void staticka_obrazovka() {
    for (int& d : delky) d = 0;
    _setcursortype(0);
    textbackground(0);
    clrscr();
    for (const Text& t : texty().napoveda) {
        textcolor(t.colour);
        cprintf(t.format, " ");  // the pads take the one blank, the other lines ignore it
    }
    textcolor(14);
    for (const Nadpis& n : texty().nadpisy) {
        gotoxy(n.x, n.y);
        cprintf("%s", n.text);
    }
    // The English screen's note, in grey; the Czech screen has none and makes no call for it.
    if (texty().poznamky[0].text) textcolor(7);
    for (const Nadpis& n : texty().poznamky) {
        if (!n.text) continue;
        gotoxy(n.x, n.y);
        cprintf("%s", n.text);
    }
}

// One value line at its place. Where the value written before was longer (the unit lengths
// vary, a step can shrink from 99999.00 to 1.00), the cells it held beyond the new one are
// cleared after it and the cursor is put back where the value alone leaves it, so that no old
// digits trail the new value; nothing else is written.
template <class T>
void hodnota(int i, int x, int y, const char* format, T value) {
    gotoxy(x, y);
    const int delka = cprintf(format, value);
    if (delka < delky[i]) {
        cprintf("%*s", delky[i] - delka, "");
        const int za = x - 1 + delka;  // the cell after the new value, counted on over the row's end
        gotoxy(za % 80 + 1, y + za / 80);
    }
    delky[i] = delka;
}

void hodnoty() {
    const char* const(&f)[8] = texty().hodnoty;
    textcolor(15);
    hodnota(0, 40, 7, f[0], alfa);
    hodnota(1, 40, 8, f[1], beta);
    hodnota(2, 40, 10, f[2], static_cast<double>(Jx));
    hodnota(3, 40, 11, f[3], static_cast<double>(Jy));
    hodnota(4, 40, 12, f[4], static_cast<double>(Jz));
    hodnota(5, 40, 16, f[5], static_cast<double>(otoceni));
    hodnota(6, 40, 17, f[6], static_cast<double>(posunuti));
    hodnota(7, 40, 18, f[7], static_cast<double>(zvetseni));
}

void uhly() {
    _setcursortype(2);
    gotoxy(73, 7);
    cprintf("   \b\b\b");
    cscanf(pole_uhlu, &alfa);
    gotoxy(73, 8);
    cprintf("   \b\b\b");
    cscanf(pole_uhlu, &beta);
    vektory();
    _setcursortype(0);
    getch();
}

void kroky() {
    _setcursortype(2);
    float* pole[] = {&otoceni, &posunuti, &zvetseni};
    for (int i = 0; i < 3; ++i) {
        gotoxy(59, 16 + i);
        cprintf("     \b\b\b\b\b");
        cscanf(pole_kroku, pole[i]);
        // The field's five cells may hold the echo of what was typed ("0.001" reads as 0.00).
        delky[5 + i] = std::max(delky[5 + i], 19 + 5);
    }
    _setcursortype(0);
    getch();
}

}  // namespace

void set_initial_values(const InitialValues& values) {
    alfa = values.alfa;
    beta = values.beta;
    otoceni = values.otoceni;
    posunuti = values.posunuti;
    zvetseni = values.zvetseni;
}

void init() {
    staticka_obrazovka();
    while (true) {
        hodnoty();
        int16_t znak = static_cast<int16_t>(getch());
        if (znak >= 'A' && znak <= 'Z') znak = static_cast<int16_t>(tolower(znak));
        if (znak == 27) {
            clrscr();
            exit(0);
        }
        if (znak == 13) break;
        if (znak == 'i') uhly();
        if (znak == 'o') kroky();
    }
    spust_grafiku();
}

}  // namespace dravenok
