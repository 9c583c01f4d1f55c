// The floor of a rewrite over ncurses: the same start screen and marker moves,
// drawn by curses (its own diff and terminfo), q ends it.
#include <curses.h>

#include <clocale>

#include "start_screen.inc"

namespace {

constexpr int kMarkerRows[] = {5, 7, 19};
constexpr int kMarkerColumn = 17;

}  // namespace

int main() {
    std::setlocale(LC_ALL, "");
    set_escdelay(50);
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    curs_set(0);
    for (int row = 0; row < 25; ++row) mvaddstr(row, 0, kStartRows[row]);
    refresh();
    int at = 0;
    for (;;) {
        const int key = getch();
        if (key == ERR || key == 'q' || key == 'Q') break;
        const int step = key == KEY_DOWN ? 1 : key == KEY_UP ? 2 : 0;
        if (step == 0) continue;
        mvaddch(kMarkerRows[at] - 1, kMarkerColumn - 1, ' ');
        at = (at + step) % 3;
        mvaddch(kMarkerRows[at] - 1, kMarkerColumn - 1, '>');
        refresh();
    }
    erase();
    refresh();
    endwin();
    return 0;
}
