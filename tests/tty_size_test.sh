#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The planner in terminals of every size, driven through tmux: at 20 x 8,
# 40 x 12, 80 x 24 and 200 x 60 the heading's line and the focus row are
# on the screen wherever the focus row goes, the focus row moves over the
# thirteen hour rows only and starts on 8:00A, and the logon, note and
# Goto Date dialogs show all their buttons. A smaller terminal shows one
# line saying it is too small, and the planner goes on when it grows.
#
# usage: tty_size_test.sh VORLIX VORLIX-ADMIN TMUX
# Runs in the current directory, in planner folders under "run".
set -u

program=$1
admin=$2
tmux_program=$3
base="$PWD/run"
rm -rf "$base"
mkdir -p "$base"
. "$(dirname "$0")/planner_tmux.sh"

heading_pattern='[A-Z]+DAY'
labels=(" 8:00A" " 9:00A" "10:00A" "11:00A" "12:00P" " 1:00P" " 2:00P" " 3:00P" " 4:00P"
    " 5:00P" " 6:00P" " 7:00P" " 8:00P")

# start_sized NAME COLSxLINES TERM: the planner in a fresh folder.
start_sized() {
    local cols=${2%x*} lines=${2#*x}
    new_folder "$1"
    next_server
    tm new-session -d -x "$cols" -y "$lines" -c "$folder" \
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TERM=$3 '$program'; echo \$? > '$exit_file'; sleep 30" \
        || fail "tmux did not start"
}

# The line of the screen, with its attributes, that shows a label.
label_line() {
    local esc=$'\e'
    tm capture-pane -p -e | grep -E -- "^($esc\\[[0-9;]*m)*${1}( |$esc|$)" | head -n 1
}

# Whether the focus row (shown reversed) is the row of a label, and the
# heading is on the screen too.
focus_on() {
    local line
    line=$(label_line "$1")
    [ -n "$line" ] && [[ "$line" =~ (\[|;)7m ]] && screen | grep -Eq -- "$heading_pattern"
}

# Every button of a dialog whole on the screen, in its long or short form.
buttons_whole() {
    local b
    for b in "$@"; do
        screen | grep -Eq -- "\\[ ?$b ?\\]" || return 1
    done
}

# Logs a new user on, whatever part of the page the terminal shows.
log_on_here() {
    wait_for "User ID"
    tm send-keys -l "$1"
    tm send-keys Tab
    tm send-keys -l "pw"
    tm send-keys Enter
    type_password_again pw
    wait_for "New User Added!"
    tm send-keys Enter
    wait_gone "New User Added!"
}

for size in 20x8 40x12 80x24 200x60; do
    start_sized "size$size" "$size" xterm-256color
    wait_for "User ID"
    wait_until "$size: the logon dialog's buttons are not whole" buttons_whole Enter Cancel
    log_on_here ann

    # The focus row starts on 8:00A; Up there stays on it.
    wait_until "$size: the focus row does not start on 8:00A" focus_on " 8:00A"
    tm send-keys Up
    sleep 0.2
    wait_until "$size: Up left the 8:00A row" focus_on " 8:00A"
    # Down through every row to the last, and one more, which stays there;
    # each row is on the screen under the heading when it has the focus.
    for i in $(seq 1 12); do
        tm send-keys Down
        wait_until "$size: the focus row ${labels[$i]} is not on the screen" focus_on "${labels[$i]}"
    done
    tm send-keys Down
    sleep 0.2
    wait_until "$size: Down left the 8:00P row" focus_on " 8:00P"
    # And back up to the top.
    for i in $(seq 11 -1 0); do
        tm send-keys Up
        wait_until "$size: the focus row ${labels[$i]} is not on the screen" focus_on "${labels[$i]}"
    done

    # The note dialog and the Goto Date dialog, whole.
    tm send-keys Enter
    wait_until "$size: the note dialog's buttons are not whole" buttons_whole Accept Cancel
    tm send-keys Escape
    wait_gone "Accept"
    tm send-keys M-o
    wait_for "Next Day"
    tm send-keys d
    wait_until "$size: the Goto Date dialog's buttons are not whole" buttons_whole Change Cancel
    tm send-keys Escape
    wait_gone "Change"

    tm send-keys C-q
    wait_exit "$exit_file"
    [ "$(cat "$exit_file")" = 0 ] || fail "$size: exit code $(cat "$exit_file")"
done

# Below 20 x 8 one line says that the terminal is too small; the planner
# takes no key then, and goes on where it was when the terminal grows.
start_sized small 40x12 xterm-256color
log_on_here bea
wait_until "the focus row does not start on 8:00A" focus_on " 8:00A"
for size in 19x12 40x7; do
    tm resize-window -x "${size%x*}" -y "${size#*x}"
    wait_for "^(The terminal is too small|Too small)$"
    [ "$(screen | grep -c .)" -eq 1 ] || fail "$size: more than one line on the screen"
    tm send-keys Down
    tm resize-window -x 40 -y 12
    wait_until "$size: the page did not come back with its focus row" focus_on " 8:00A"
done
[ -e "$exit_file" ] && fail "the planner ended in a small terminal"
tm send-keys C-q
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] || fail "exit code $(cat "$exit_file") after the small terminal"

echo "PASS"
