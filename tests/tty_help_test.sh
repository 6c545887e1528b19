#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The help window in an 80 x 24 terminal, driven through tmux: each panel
# opens at its top, Up, Down, PgUp, PgDn, Home and End scroll it both ways
# (the chosen link does not hold the view), and Tab with Enter follows a
# link to a panel that opens at its top as well.
#
# usage: tty_help_test.sh VORLIX VORLIX-ADMIN TMUX
set -u

program=$1
admin=$2
tmux_program=$3
base="$PWD/help"
. "$(dirname "$0")/planner_tmux.sh"

top="^ The planner window shows one day"
bottom="^ See also General help and Keys of the planner"

start_tty help
log_on dora
wait_for "^ 8:00P"
tm send-keys F1
wait_for "Tab: next link"
wait_for "$top"

# Each key that scrolls: the key, and whether the top line is then shown.
steps=("End:no" "Home:yes" "Down:no" "Up:yes" "PageDown:no" "PageUp:yes" "NPage:no"
       "Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up Up:yes")
for step in "${steps[@]}"; do
    keys=${step%:*}
    # shellcheck disable=SC2086
    tm send-keys $keys
    if [ "${step##*:}" = yes ]; then
        wait_for "$top"
    else
        wait_gone "$top"
    fi
done
tm send-keys End
wait_for "$bottom"
tm send-keys Home
wait_for "$top"

# Tab chooses the first link, which the view then shows; Enter follows it
# to General help, whose first paragraph is shown whole.
tm send-keys Tab
wait_for "$bottom"
tm send-keys Enter
wait_for "^General help|^ General help"
wait_for "^ Vorlix to Do is a day planner"
wait_for "sensitive\.$"
tm send-keys Escape
wait_gone "Tab: next link"
tm send-keys C-q
wait_exit "$exit_file"
echo "PASS"
