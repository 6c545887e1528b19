#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The planner's page in terminals of every kind, read cell by cell from
# tmux: with TERM xterm-256color, xterm (8 colours) and linux, at 80 x 24,
# 40 x 12 and 20 x 8, every text reads at 4.5:1 or more on a dark and on a
# light background, the heading and the hour labels stand out by bold or
# reverse, the ruled lines show (as underlines, or as line characters on
# the Linux console, which shows no underline), and after a dialog has
# come and gone each row holds its label and note and nothing else. The
# menus and the help window are measured for colour too. tty_cells.py
# does the reading.
#
# usage: tty_colour_test.sh VORLIX VORLIX-ADMIN TMUX
set -u

program=$1
admin=$2
tmux_program=$3
base="$PWD/run"
rm -rf "$base"
mkdir -p "$base"
cells="$(dirname "$0")/tty_cells.py"
. "$(dirname "$0")/planner_tmux.sh"

# start_sized NAME COLSxLINES TERM: the planner in a fresh folder.
start_sized() {
    local cols=${2%x*} lines=${2#*x}
    new_folder "$1"
    next_server
    tm new-session -d -x "$cols" -y "$lines" -c "$folder" \
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TERM=$3 '$program'; echo \$? > '$exit_file'; sleep 30" \
        || fail "tmux did not start"
}

capture() {
    tm capture-pane -p -e -N
}

# check WHAT ARGS...: the screen as tty_cells.py reads it, until it is
# content (the screen may still be drawing) or thirty seconds have gone.
check() {
    local what=$1 report
    shift
    for _ in $(seq 300); do
        report=$(capture | python3 "$cells" "$@") && return 0
        sleep 0.1
    done
    echo "$report"
    echo "---- cells ----"
    capture | cat -v
    fail "$what"
}

for term in xterm-256color xterm linux; do
    flags=()
    [ "$term" = linux ] && flags=(--no-underline)
    for size in 80x24 40x12 20x8; do
        name="$term-$size"
        start_sized "$name" "$size" "$term"
        wait_for "User ID"
        tm send-keys -l "dora"
        tm send-keys Tab
        tm send-keys -l "pw"
        tm send-keys Enter
        type_password_again pw
        wait_for "New User Added!"
        tm send-keys Enter
        wait_gone "New User Added!"
        # A note on 8:00A, the dialog opened on it again and cancelled:
        # the dialog leaves nothing behind.
        tm send-keys Enter
        wait_for "Accept|Ok"
        tm send-keys -l "Dentist"
        tm send-keys Enter
        wait_for "^ 8:00A.Dentist"
        tm send-keys Enter
        wait_for "Cancel|Esc"
        tm send-keys Escape
        wait_gone "Cancel"
        tm send-keys Down
        check "$name: the page" "${flags[@]}" --note 8:00A=Dentist
        # The menus and the help window, opened with Alt and letters: tmux
        # sends the function keys as an xterm does, which the Linux
        # console's terminfo does not know.
        tm send-keys M-f
        wait_for "Load"
        check "$name: the File menu" --colours-only
        tm send-keys Escape
        wait_gone "Load"
        tm send-keys M-h
        wait_for "General Help"
        tm send-keys g
        wait_for "Tab: next link"
        check "$name: the help window" --colours-only
        tm send-keys Escape
        wait_gone "Tab: next link"
        tm send-keys C-q
        wait_for "save"
        tm send-keys M-n
        wait_exit "$exit_file"
    done
done
echo "PASS"
