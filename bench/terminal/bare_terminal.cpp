// A bare ncursesw program, the yardstick of the terminal host's memory: a screen of text in
// colour in the terminal it was started from, the locale's characters, raw keys; any key ends it.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <clocale>

int main() {
    std::setlocale(LC_CTYPE, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    if (has_colors()) {
        start_color();
        init_pair(1, COLOR_YELLOW, COLOR_BLUE);
        attron(COLOR_PAIR(1));
    }
    for (int row = 0; row < LINES; ++row)
        for (int col = 0; col + 8 <= COLS; col += 8) mvaddwstr(row, col, L"bare ░▒▓");
    refresh();
    getch();
    endwin();
    return 0;
}
