#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every way the planner can end keeps what its user wrote: the real program
# in a terminal (tmux) receives SIGTERM, SIGHUP, SIGINT and the close of its
# terminal after a new user registered and wrote a note; each time the user
# is listed afterwards and the note is in its day's file. A question stays
# on the screen through Esc. Then the window backend under a real X server
# with a window manager: a close request through the window manager, a
# each signal, and the loss of the display.
#
# usage: ending_test.sh VORLIX VORLIX-ADMIN TMUX
set -u

program=$1
admin=$2
tmux_program=$3

base="$PWD/run"
. "$(dirname "$0")/planner_tmux.sh"
. "$(dirname "$0")/x_lib.sh"

# carol is listed and today's note is in her file.
expect_kept() {
    (cd "$folder" && "$admin" users) | grep -qx carol || fail "$1: carol is not listed"
    local notes
    notes=$(cd "$folder" && printf 'pw\n' | "$admin" export carol --format text 2>&1)
    echo "$notes" | grep -q "08:00  Unsaved note" || fail "$1: the note is lost: $notes"
    [ -z "$(find "$folder" -name '*.tmp')" ] || fail "$1: temporary files left"
    [ -z "$(find "$folder" -mindepth 1 -perm /077)" ] || fail "$1: files open to others"
}

# ---- the terminal -----------------------------------------------------------
for end in TERM:143 HUP:129 INT:130; do
    signal=${end%%:*}
    code=${end##*:}
    start_tty "sig$signal"
    register_and_write
    kill -"$signal" "$(planner_pid)" || fail "no planner to signal"
    wait_exit "$exit_file"
    [ "$(cat "$exit_file")" = "$code" ] || fail "SIG$signal: exit code $(cat "$exit_file")"
    expect_kept "SIG$signal"
done

# Ctrl+C typed in the terminal is SIGINT too.
start_tty ctrlc
register_and_write
tm send-keys C-c
wait_exit "$exit_file"
expect_kept "Ctrl+C"

# The terminal closes under the planner.
start_tty closed
register_and_write
pid=$(planner_pid)
tm kill-server
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the planner outlived its terminal"
expect_kept "closed terminal"

# Esc is no answer to the save question; Yes then saves and quits with 0.
start_tty question
register_and_write
tm send-keys C-q
wait_for "Do you want to save"
tm send-keys Escape
sleep 0.5
tm capture-pane -p | grep -q "Do you want to save" || fail "Esc answered the question"
tm send-keys y
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] || fail "Quit: exit code $(cat "$exit_file")"
expect_kept "Quit"
tm kill-server

# ---- the window under a real X server and window manager ---------------------
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null || ! command -v xdotool >/dev/null; then
    echo "SKIP the window part: Xvfb, openbox or xdotool is not installed"
    echo "PASS"
    exit 0
fi

# Registers dave in the logon dialog, which has the keyboard's focus.
register_qt() {
    # The logon dialog opens over the window and takes the keyboard.
    wait_dialog "" "$1: logon"
    local logon=$dialog
    xdotool type --delay 20 dave
    xdotool key Tab
    xdotool type --delay 20 pw
    xdotool key Return
    type_password_again_qt "$logon" "$1"
    logon=$dialog
    # The registration is on disk before its notice shows.
    for _ in $(seq 300); do
        (cd "$folder" && "$admin" users) | grep -qx dave && break
        sleep 0.1
    done
    (cd "$folder" && "$admin" users) | grep -qx dave || fail "$1: dave was not written at registration"
    wait_dialog "$logon" "$1: the notice"
    xdotool key Return # the notice
    wait_main "$1: the notice"
}

# A right click on the bottom row (8:00P) of the page, a note, Enter.
write_qt() {
    local height
    eval "$(xdotool getwindowgeometry --shell "$window")"
    height=$HEIGHT
    xdotool mousemove --window "$window" 100 $((height - 10)) click 3
    wait_dialog "" "the note dialog"
    xdotool type --delay 20 "Window note"
    xdotool key Return
    wait_main "the note dialog"
}

expect_qt_kept() {
    (cd "$folder" && "$admin" users) | grep -qx dave || fail "$1: dave is not listed"
    local notes
    notes=$(cd "$folder" && printf 'pw\n' | "$admin" export dave --format text 2>&1)
    echo "$notes" | grep -q "20:00  Window note" || fail "$1: the note is lost: $notes"
}

start_x
# A close request through the window manager (Alt+F4 in openbox sends
# WM_DELETE_WINDOW) goes the way of Quit: the save question, which Esc, a
# plain n and keys typed before it showed do not answer and Return answers
# Yes, then exit code 0.
start_qt close
register_qt close
write_qt
xdotool windowactivate --sync "$window" 2>/dev/null
wait_main "close request"
xdotool key alt+F4 n
wait_dialog "" "close request: the save question"
question=$dialog
xdotool key Escape n
# Esc or n would have ended the question by now; it is still there.
sleep 1
[ -s "$exit_file" ] && fail "close request: ended without the question, or Esc or n answered it"
[ "$(active)" = "$question" ] || fail "close request: Esc or n answered the question"
xdotool key Return
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] || fail "close request: exit code $(cat "$exit_file")"
expect_qt_kept "close request"

for end in TERM:143 HUP:129 INT:130; do
    signal=${end%%:*}
    code=${end##*:}
    start_qt "sig$signal"
    register_qt "SIG$signal"
    write_qt
    kill -"$signal" "$qt_pid"
    wait_exit "$exit_file"
    [ "$(cat "$exit_file")" = "$code" ] || fail "window SIG$signal: exit code $(cat "$exit_file")"
    expect_qt_kept "window SIG$signal"
done

# The display goes away.
start_qt lost
register_qt lost
write_qt
stop_x
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 1 ] || fail "lost display: exit code $(cat "$exit_file")"
expect_qt_kept "lost display"

echo "PASS"
