#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The planner's dialogs in a terminal (tmux) after a mistake: a refused
# logon brings the logon dialog back with the ID kept and selected; with
# nobody logged on the title says so and a row takes no note; a rejected
# Goto Date keeps the typed date, selected, beside its form MM/DD/YY; and
# the note dialog names its row's hour and day.
#
# usage: tty_dialogs_test.sh VORLIX VORLIX-ADMIN TMUX
set -u

program=$1
admin=$2
tmux_program=$3

base="$PWD/run"
. "$(dirname "$0")/planner_tmux.sh"

reverse=$'\e\\[[0-9;]*7m'

# anna registers, then a wrong password is refused.
start_tty refused
log_on anna
tm send-keys F10 Enter
wait_for "User ID +\\[ +\\]"
tm send-keys -l "anna"
tm send-keys Tab
tm send-keys -l "wrong"
tm send-keys Enter
wait_for "Password not valid!"
tm send-keys Enter
wait_gone "Password not valid!"
# The dialog is back, the ID kept, the password field empty and taking
# what is typed next; the window is not yet said to be logged off while
# the dialog asks.
wait_for "User ID +\\[anna +\\]"
screen | grep -q "not logged on" && fail "the title says not logged on under the logon dialog"
tm send-keys -l "wrong2"
tm send-keys Enter
wait_for "Password not valid!"
tm send-keys Enter
wait_gone "Password not valid!"
wait_for "User ID +\\[anna +\\]"

# Cancel: nobody is logged on, the title says so, and a row's Enter gives
# the notice instead of a note dialog.
tm send-keys Escape
wait_gone "User ID"
wait_for "Vorlix to Do – not logged on"
tm send-keys Enter
wait_for "Not logged in! Information NOT saved!"
screen | grep -q "Accept" && fail "a note dialog opened with nobody logged on"
tm send-keys Enter
wait_gone "Not logged in!"

# Logged on again: the title says no more, and a typed date that is refused
# stays in the dialog, selected, beside the form.
tm send-keys F10 Enter
wait_for "User ID +\\[ +\\]"
tm send-keys -l "anna"
tm send-keys Tab
tm send-keys -l "pw"
tm send-keys Enter
wait_for "Access granted!"
tm send-keys Enter
wait_gone "Access granted!"
wait_for "^ +Vorlix to Do *$"
tm send-keys M-o
wait_for "Goto Date"
tm send-keys d
wait_for "\\[ +\\] MM/DD/YY"
tm send-keys -l "2/30/96"
tm send-keys Enter
wait_for "Error in Date format! +MM/DD/YY"
tm send-keys Enter
wait_gone "Error in Date format!"
wait_for "\\[${reverse}2/30/96" -e
# What is typed now takes the place of the selected text.
tm send-keys -l "12/24/26"
wait_for "\\[12/24/26 +\\] MM/DD/YY"
tm send-keys Enter
wait_for "THURSDAY DECEMBER 24, 2026"

# The note dialog of the focus row (the keyboard's first, 8:00A) names its
# hour and the day.
tm send-keys Enter
wait_for "Accept"
wait_for "8:00A, Thursday December 24, 2026"
tm send-keys Escape
wait_gone "Accept"
tm send-keys C-q
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] || fail "the planner ended with $(cat "$exit_file")"
echo "PASS"
