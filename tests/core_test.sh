#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# No core dump of the planner or of vorlix-admin, which hold a password or
# the key of the notes: each, run in a terminal (tmux) with core dumps
# allowed (ulimit -c unlimited), crashes on SIGSEGV after the password was
# typed, and no core file is left in the planner folder. check reports a
# core file that another program left there.
#
# usage: core_test.sh VORLIX VORLIX-ADMIN TMUX
set -u

program=$1
admin=$2
tmux_program=$3
base="$PWD/core"
. "$(dirname "$0")/planner_tmux.sh"

pattern=$(cat /proc/sys/kernel/core_pattern)
if [[ $pattern == "|"* || $pattern == */* ]]; then
    echo "SKIP: core dumps go to '$pattern', not to the folder of the program"
    exit 0
fi
cores() {
    find "$folder" -maxdepth 1 -name 'core*'
}

# The planner, after a logon.
runner="ulimit -c unlimited;"
start_tty planner
runner=""
log_on carol
write_note "Before the crash"
kill -SEGV "$(planner_pid)" || fail "no planner to crash"
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] && fail "the planner did not crash"
[ -z "$(cores)" ] || fail "the planner left a core dump: $(cores)"

# The reminder, which keeps the key of the notes for as long as it runs.
next_server
tm new-session -d -x 80 -y 24 -c "$folder" \
    "ulimit -c unlimited; printf 'pw\n' | '$admin' remind carol; echo \$? > '$exit_file'; sleep 30" \
    || fail "tmux did not start"
rm -f "$exit_file"
wait_for "reminding carol"
kill -SEGV "$(pgrep -P "$(tm display-message -p '#{pane_pid}')" -x vorlix-admin)" \
    || fail "no reminder to crash"
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] && fail "the reminder did not crash"
[ -z "$(cores)" ] || fail "vorlix-admin left a core dump: $(cores)"

# Another program's core dump in the planner folder is reported.
(cd "$folder" && ulimit -c unlimited && sh -c 'kill -SEGV $$') 2>/dev/null
if [ -n "$(cores)" ]; then
    out=$(cd "$folder" && "$admin" check) && fail "check passed over $(cores)"
    [[ $out == *"a core dump, which may hold a password and notes"* ]] || fail "check: $out"
fi
echo "PASS"
