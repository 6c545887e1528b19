// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of the terminal planner's first screen: a bare curses program
// that draws a framed box with two labelled fields, as the logon dialog
// looks, and waits for a key.
#include <curses.h>

#include <clocale>

int main()
{
    setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    WINDOW* box = newwin(9, 40, 7, 20);
    ::box(box, 0, 0);
    mvwaddstr(box, 2, 3, "User ID");
    mvwaddstr(box, 4, 3, "Password");
    mvwaddstr(box, 6, 14, "[ Enter ]");
    refresh();
    wrefresh(box);
    getch();
    endwin();
    return 0;
}
