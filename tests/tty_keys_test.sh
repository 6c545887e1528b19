#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The everyday keys of the planner in a terminal, driven through tmux: the
# menus show their keys, Ctrl+S saves, Delete clears the note of the focus
# row and makes the page changed, Ctrl+Z brings the note back (and does not
# suspend the program), what Delete left is what lands on disk, and Home
# goes to the day it is now.
#
# usage: tty_keys_test.sh VORLIX VORLIX-ADMIN TMUX
set -u

program=$1
admin=$2
tmux_program=$3
base="$PWD/keys"
. "$(dirname "$0")/planner_tmux.sh"

pages() {
    find "$folder/dora" -name '*.dat' 2>/dev/null | wc -l
}

# Whether the user folder holds N pages, counted anew at each call.
pages_are() {
    [ "$(pages)" -eq "$1" ]
}

start_tty keys
log_on dora

# The menus name the keys of their items.
tm send-keys F10
wait_for "Save +Ctrl\+S"
wait_for "Quit +Ctrl\+Q"
tm send-keys Right
wait_for "Next Day +Page Down"
wait_for "Today +Home"
wait_for "Previous Day +Page Up"
tm send-keys Escape
wait_gone "Page Down"

# Ctrl+S saves the page.
write_note "Dentist at eight"
[ "$(pages)" -eq 0 ] || fail "a page was saved before Ctrl+S"
tm send-keys C-s
wait_until "Ctrl+S saved no page" pages_are 1

# Keys typed ahead, all in one go, each reach the window they were typed
# for once the one before is done with: Page Down turns to the next day,
# Enter opens its 8:00A note dialog, the text goes into the field, Enter
# accepts it and Ctrl+S saves the next day's page.
tm send-keys NPage Enter "Trip to Ana" Enter C-s
wait_until "Ctrl+S typed ahead saved no page" pages_are 2
notes=$(cd "$folder" && printf 'pw\n' | "$admin" export dora --format text 2>&1)
grep -Eq "^[0-9]{4}-[0-9]{2}-[0-9]{2} 08:00  Trip to Ana$" <<<"$notes" ||
    fail "the page typed ahead was saved as: $notes"
tm send-keys PPage
wait_for "^ 8:00A +Dentist at eight"

# Delete clears the focus row's note; Ctrl+Z brings it back. The planner
# runs on after Ctrl+Z: the terminal does not suspend it.
tm send-keys Down
tm send-keys Up
tm send-keys DC
wait_gone "Dentist at eight"
tm send-keys C-z
wait_for "^ 8:00A +Dentist at eight"
[ -e "$exit_file" ] && fail "the planner ended after Ctrl+Z"

# A note on 9:00A, then Delete there: only that row is cleared.
tm send-keys Down
tm send-keys Enter
wait_for "Accept"
tm send-keys -l "Call Bob"
tm send-keys Enter
wait_for "^ 9:00A +Call Bob"
tm send-keys DC
wait_gone "Call Bob"

# A note longer than the row ends in "…" at the terminal's edge; Ctrl+Z
# after the dialog that wrote it brings the row's note before it back.
long=$(printf 'abcdefghi %.0s' $(seq 10))
tm send-keys Enter
wait_for "Accept"
tm send-keys -l "$long"
tm send-keys Enter
wait_for "^ 9:00A abcdefghi .{62}…$"
tm send-keys C-z
wait_gone "abcdefghi"
screen | grep -Eq "^ 8:00A +Dentist at eight" || fail "Delete on 9:00A cleared 8:00A"

# Down past the last row stays on 8:00P.
tm send-keys Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Enter
wait_for "Accept"
tm send-keys -l "Late call"
tm send-keys Enter
wait_for "^ 8:00P +Late call"
tm send-keys DC
wait_gone "Late call"

# Delete on 8:00A made the page changed again after the save: Quit asks.
# The question takes no key typed before it showed, nor a plain n: No
# would drop the change.
tm send-keys Up Up Up Up Up Up Up Up Up Up Up Up Up Up DC
wait_gone "Dentist at eight"
tm send-keys C-q Enter n
wait_for "Do you want to save"
tm send-keys n
sleep 0.5
screen | grep -q "Do you want to save" || fail "a plain n, or a key typed ahead, answered"
tm send-keys y
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] || fail "exit code $(cat "$exit_file")"

# The day's page on disk is empty now.
start_tty keys keep
log_on dora "Access granted!"
screen | grep -Eq "Dentist|Call Bob" && fail "a deleted note came back from the file"
tm send-keys C-q
wait_exit "$exit_file"

# Home goes to the day it is now, also in a planner started before
# midnight: started at 23:59:58, a day back, then Home after midnight.
runner="faketime '2027-03-04 23:59:58'"
start_tty keys keep
log_on dora "Access granted!"
wait_for "THURSDAY MARCH 4, 2027"
tm send-keys PPage
wait_for "WEDNESDAY MARCH 3, 2027"
home_shows_friday() {
    tm send-keys Home
    sleep 0.2
    screen | grep -q "FRIDAY MARCH 5, 2027"
}
wait_until "Home went back to the day the planner started on" home_shows_friday
tm send-keys C-q
wait_exit "$exit_file"
runner=""
echo "PASS"
