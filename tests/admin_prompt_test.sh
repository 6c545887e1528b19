#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vorlix-admin's password prompt in a real terminal (tmux), under a shell
# with job control that does not put the terminal right after a program
# (dash): whatever signal ends or stops the tool at the prompt, the
# terminal echoes again after it, and a stopped prompt that is continued
# hides the password again. remind tells what it does there.
#
# usage: admin_prompt_test.sh VORLIX-ADMIN MAKE-PLANNER-FOLDER TMUX
# Runs in the current directory, in a fresh folder "run"; skips where
# there is no dash.
set -u

admin=$1
make_folder=$2
tmux_program=$3

folder="$PWD/run"
. "$(dirname "$0")/tmux_lib.sh"

if ! command -v dash >/dev/null; then
    echo "SKIP: no dash"
    exit 0
fi
rm -rf "$folder"
mkdir -p "$folder"
(cd "$folder" && "$make_folder") || fail "no planner folder"

# Whether the pane's terminal echoes now: "echo" or "-echo".
pane_echo() {
    stty -a -F "$(tm display -p '#{pane_tty}')" | grep -ow -- '-\?echo'
}

# The process id of the tool, running in the pane's shell; "" when none.
tool_pid() {
    pgrep -P "$(tm display -p '#{pane_pid}')" -x vorlix-admin
}

no_tool() {
    [ -z "$(tool_pid)" ]
}

wait_tool_gone() {
    wait_until "the tool did not end on $1" no_tool
}

# Each signal as a user sends it: keys for the terminal's own, kill for
# the others; Ctrl+Z stops the tool, fg continues it, Ctrl+C ends it.
cases=("C-c" "C-\\" "TERM" "HUP" "C-z")
for signal in "${cases[@]}"; do
    next_server
    tm new-session -d -x 80 -y 24 -c "$folder" "env PS1='$ ' dash -i" || fail "tmux did not start"
    tm send-keys -l "'$admin' export anna"
    tm send-keys Enter
    for _ in $(seq 300); do
        tm capture-pane -p | grep -q "Password:" && break
        sleep 0.1
    done
    tm capture-pane -p | grep -q "Password:" || fail "no prompt"
    [ "$(pane_echo)" = -echo ] || fail "the prompt echoes ($signal)"
    pid=$(tool_pid)
    [ -n "$pid" ] || fail "no tool running"
    case $signal in
        C-z)
            tm send-keys C-z
            for _ in $(seq 300); do
                [ "$(pane_echo)" = echo ] && break
                sleep 0.1
            done
            [ "$(pane_echo)" = echo ] || fail "the stopped tool left the terminal without echo"
            tm send-keys -l "fg"
            tm send-keys Enter
            for _ in $(seq 300); do
                [ "$(pane_echo)" = -echo ] && break
                sleep 0.1
            done
            [ "$(pane_echo)" = -echo ] || fail "the continued prompt echoes"
            tm send-keys C-c
            ;;
        C-*) tm send-keys "$signal" ;;
        *) kill -s "$signal" "$pid" ;;
    esac
    wait_tool_gone "$signal"
    [ "$(pane_echo)" = echo ] || fail "after $signal the terminal does not echo"
done

# remind on a terminal says once what it does and how it ends, and Ctrl+C
# ends it.
next_server
tm new-session -d -x 120 -y 24 -c "$folder" "env PS1='$ ' dash -i" || fail "tmux did not start"
tm send-keys -l "'$admin' remind anna"
tm send-keys Enter
wait_for "Password:"
tm send-keys -l "s3cret"
tm send-keys Enter
wait_for "before its hour, day by day; Ctrl\+C ends it"
[ "$(tm capture-pane -p | grep -c "Ctrl+C ends it")" = 1 ] || fail "remind said it more than once"
tm send-keys C-c
wait_tool_gone "Ctrl+C in remind"
echo "PASS"
