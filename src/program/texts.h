// The texts the program shows, in the language chosen for the run: Czech, the program's own,
// or English, written to the Czech screen's geometry so that every value, field and cursor
// lands on the same cell and every key does the same.
#pragma once

namespace dravenok {

// One line of the help screen's left half, written in flow with its own line ends.
struct Text {
    int colour;
    const char* format;
};

// A text at its place (column, row, 1-based as gotoxy).
struct Nadpis {
    int x, y;
    const char* text;
};

struct Texty {
    Text napoveda[15];            // the keys, from the top left
    Nadpis nadpisy[3];            // the right half's headings and the last row, in yellow
    const char* hodnoty[8];       // the value lines: ALFA, BETA, Jx, Jy, Jz, the three steps
    Nadpis poznamky[4];           // the English screen's note on the bracket hints; Czech has none
    const char* napoveda_obrazu;  // the picture's hint line
};

// The texts of the language set_language chose (Czech unless it was called).
const Texty& texty();

}  // namespace dravenok
