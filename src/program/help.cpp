// The help and settings screen, the first half of init: the keys on the left, the settings on
// the right, edited in place. Enter goes on to the picture, Esc ends the program.
#include "program/program.h"
#include "program/startup.h"
#include "program/geometry.h"
#include "pc/console.h"
#include "pc/runtime.h"

namespace dravenok {
namespace {

struct Text {
    int colour;
    const char* format;
};

// The left half, written in flow from the top left; each line brings its own line ends.
const Text napoveda[] = {
    {14, "%30sDRAVENOK\r\n"},
    {4, "%23s2026, vyvojari projektu dravenok\r\n"},
    {4, "%23sDruhy semestralni projekt z PG\r\n\n"},
    {14, "OVLADANI :\r\n\n"},
    {15, "Otoceni  v ose x = X\r\n"},
    {15, "Otoceni  v ose y = Y\r\n"},
    {15, "Otoceni  v ose z = Z\r\n\n"},
    {15, "Posunuti v ose x = W(+) S(-)\r\n"},
    {15, "Posunuti v ose y = H(+) N(-)\r\n"},
    {15, "Posunuti v ose z = Q(+) A(-)\r\n\n"},
    {15, "Zmena meritka    = V(+) B(-)\r\n\n"},
    {15, "Zmena axonomet.  = I\r\n"},
    {15, "Zmena transfor.  = O\r\n\n"},
    {15, "Tato napoveda    = P\r\n"},
    {15, "KONEC            = ESC\r\n\n"},
};

struct Nadpis {
    int x, y;
    const char* text;
};

// The headings of the right half and the last row, in yellow.
const Nadpis nadpisy[] = {
    {40, 5, "NASTAVENI UHLU AXONOMETRIE :"},
    {40, 14, "O KOLIK ..."},
    {25, 25, "Stiskni ENTER pro vykresleni"},
};

void staticka_obrazovka() {
    _setcursortype(0);
    textbackground(0);
    clrscr();
    for (const Text& t : napoveda) {
        textcolor(t.colour);
        cprintf(t.format, " ");  // the pads take the one blank, the other lines ignore it
    }
    textcolor(14);
    for (const Nadpis& n : nadpisy) {
        gotoxy(n.x, n.y);
        cprintf("%s", n.text);
    }
}

void hodnoty() {
    textcolor(15);
    gotoxy(40, 7);
    cprintf("Uhel ALFA pro osu x (45 stupnu): %3d", alfa);
    gotoxy(40, 8);
    cprintf("Uhel BETA pro osu y (0 stupnu) : %3d", beta);
    gotoxy(40, 10);
    cprintf("Jednotkovy vektor Jx = %2.5f", static_cast<double>(Jx));
    gotoxy(40, 11);
    cprintf("Jednotkovy vektor Jy = %2.5f", static_cast<double>(Jy));
    gotoxy(40, 12);
    cprintf("Jednotkovy vektor Jz = %2.5f", static_cast<double>(Jz));
    gotoxy(40, 16);
    cprintf("otacet    ? (10) : %2.2f", static_cast<double>(otoceni));
    gotoxy(40, 17);
    cprintf("posouvat  ? (10) : %2.2f", static_cast<double>(posunuti));
    gotoxy(40, 18);
    cprintf("zvetsovat ? (1.1): %2.2f", static_cast<double>(zvetseni));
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
