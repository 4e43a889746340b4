// A bare ncursesw program that draws given cells, the yardstick of the terminal host's CPU a
// key: the screens the host showed, each drawn at a key as the cells that change from the one
// before, and nothing else (no picture, no layout, no decision of what a cell shows).
//   same_cells FRAMES
// FRAMES: one screen after another, each a line "frame" and then one line a changed cell,
// "ROW COL FG BG BOLD CODEPOINT" (colours: the terminal's numbers, -1 its default). The first
// is drawn at the start, the next at each key; Esc or a key past the last frame ends it.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Cell {
    int row, col;
    cchar_t shown;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: same_cells FRAMES\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "same_cells: cannot read %s\n", argv[1]);
        return 1;
    }
    std::setlocale(LC_CTYPE, "");
    initscr();
    raw();
    noecho();
    curs_set(0);
    start_color();
    use_default_colors();
    // Every cell made ready before the first frame: a pair for each foreground and background.
    std::map<std::pair<int, int>, short> pairs;
    std::vector<std::vector<Cell>> frames;
    for (std::string line; std::getline(in, line);) {
        if (line == "frame") {
            frames.emplace_back();
            continue;
        }
        std::istringstream fields(line);
        int row, col, fg, bg, bold;
        long code;
        if (frames.empty() || !(fields >> row >> col >> fg >> bg >> bold >> code)) continue;
        short& pair = pairs[{fg, bg}];
        if (pair == 0 && (fg != -1 || bg != -1)) {
            pair = static_cast<short>(pairs.size());
            init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
        }
        const wchar_t text[2] = {static_cast<wchar_t>(code), 0};
        Cell c{row, col, {}};
        setcchar(&c.shown, text, bold ? A_BOLD : A_NORMAL, pair, nullptr);
        frames.back().push_back(c);
    }
    for (const std::vector<Cell>& frame : frames) {
        for (const Cell& c : frame) mvadd_wch(c.row, c.col, &c.shown);
        refresh();
        if (getch() == 27) break;
    }
    endwin();
    return 0;
}
