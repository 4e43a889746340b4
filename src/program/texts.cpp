// The help screen's and the picture's texts in both languages. The English lines keep each
// value's column: a value line's text before its format is as long as the Czech one, which the
// asserts below hold, so the fields the editors write into are the same cells.
#include "program/texts.h"

#include "program/program.h"

namespace dravenok {
namespace {

constexpr Texty cestina = {
    {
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
    },
    {
        {40, 5, "NASTAVENI UHLU AXONOMETRIE :"},
        {40, 14, "O KOLIK ..."},
        {25, 25, "Stiskni ENTER pro vykresleni"},
    },
    {
        "Uhel ALFA pro osu x (45 stupnu): %3d",
        "Uhel BETA pro osu y (0 stupnu) : %3d",
        "Jednotkovy vektor Jx = %2.5f",
        "Jednotkovy vektor Jy = %2.5f",
        "Jednotkovy vektor Jz = %2.5f",
        "otacet    ? (10) : %2.2f",
        "posouvat  ? (10) : %2.2f",
        "zvetsovat ? (1.1): %2.2f",
    },
    {},
    "Klavesa 'p' = napoveda",
};

// The brackets are the original program's suggestions, kept as it had them; the note says what
// they do, since today's first values are 30 and 30.
constexpr Texty english = {
    {
        {14, "%30sDRAVENOK\r\n"},
        {4, "%23s2026, the dravenok developers\r\n"},
        {4, "%23sA second-term graphics project\r\n\n"},
        {14, "CONTROLS :\r\n\n"},
        {15, "Rotate about x   = X\r\n"},
        {15, "Rotate about y   = Y\r\n"},
        {15, "Rotate about z   = Z\r\n\n"},
        {15, "Move along x     = W(+) S(-)\r\n"},
        {15, "Move along y     = H(+) N(-)\r\n"},
        {15, "Move along z     = Q(+) A(-)\r\n\n"},
        {15, "Scale            = V(+) B(-)\r\n\n"},
        {15, "Change angles    = I\r\n"},
        {15, "Change steps     = O\r\n\n"},
        {15, "This help        = P\r\n"},
        {15, "QUIT             = ESC\r\n\n"},
    },
    {
        {40, 5, "ANGLES OF THE AXONOMETRY :"},
        {40, 14, "STEP SIZES ..."},
        {25, 25, "Press ENTER for the picture"},
    },
    {
        "Angle ALFA of axis x (45 deg.) : %3d",
        "Angle BETA of axis y (0 deg.)  : %3d",
        "Unit vector Jx       = %2.5f",
        "Unit vector Jy       = %2.5f",
        "Unit vector Jz       = %2.5f",
        "rotate    ? (10) : %2.2f",
        "move      ? (10) : %2.2f",
        "scale by  ? (1.1): %2.2f",
    },
    {
        {40, 20, "(45) and (0) are the original's hints."},
        {40, 21, "BETA 0 gives Jx = 0: the cube's faces"},
        {40, 22, "across x fall on each other, and the"},
        {40, 23, "XOR drawing erases them both."},
    },
    "Key 'p' = help",
};

constexpr int value_column(const char* format) {
    int i = 0;
    while (format[i] != '%') ++i;
    return i;
}

constexpr bool same_columns() {
    for (int i = 0; i < 8; ++i)
        if (value_column(cestina.hodnoty[i]) != value_column(english.hodnoty[i])) return false;
    return true;
}
static_assert(same_columns(), "an English value line must put its value where the Czech one does");

const Texty* chosen = &cestina;

}  // namespace

void set_language(Language language) { chosen = language == Language::en ? &english : &cestina; }

const Texty& texty() { return *chosen; }

}  // namespace dravenok
