#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The events of a calendar that no row holds, imported by vorlix-admin,
# on the real planner's page in a terminal (tmux): a 9:30 stand-up and a
# 90-minute workshop in the rows they begin in, the row the workshop goes
# on into marked, an early and a late event in the first and last rows, an
# all-day birthday beside the date, several events of one hour in one
# row; the page turns to them and away. The note typed in a row that shows
# an event is the row's note alone, and the events stay as they were.
#
# usage: events_page_test.sh VORLIX VORLIX-ADMIN TMUX
set -u

program=$1
admin=$2
tmux_program=$3
base="$PWD/run"
. "$(dirname "$0")/planner_tmux.sh"

today=$(date +%Y%m%d)
range="--from $(date +%m/%d/%y) --to $(date +%m/%d/%y)"
event() { # UID START END SUMMARY [VALUE]
    printf 'BEGIN:VEVENT\r\nUID:%s\r\nDTSTART%s:%s\r\nDTEND%s:%s\r\nSUMMARY:%s\r\nEND:VEVENT\r\n' \
        "$1" "${5:-}" "$2" "${5:-}" "$3" "$4"
}
tomorrow=$(date -d tomorrow +%Y%m%d)
mkdir -p "$base"
{
    printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\n'
    event standup "${today}T093000" "${today}T094500" "Stand-up"
    event workshop "${today}T140000" "${today}T153000" "Workshop"
    event call "${today}T143000" "${today}T150000" "Call Bea"
    event early "${today}T063000" "${today}T070000" "Run"
    event late "${today}T220000" "${today}T230000" "Night train"
    event birthday "$today" "$tomorrow" "Ana's birthday" ";VALUE=DATE"
    printf 'END:VCALENDAR\r\n'
} >"$base/in.ics"

start_tty events
log_on carol
tm send-keys C-q
wait_exit "$exit_file"
(cd "$folder" && echo pw | "$admin" import carol "$base/in.ics" $range >"$base/import.out" 2>&1) \
    || fail "import: $(cat "$base/import.out")"
grep -q "6 events placed beside the rows" "$base/import.out" || fail "import: $(cat "$base/import.out")"

start_tty events keep
log_on carol "Access granted!"
wait_for "^ 9:00A +9:30–9:45 Stand-up"
wait_for "^ 2:00P +14:00–15:30 Workshop · 14:30–15:00 Call Bea"
wait_for "^ 3:00P +\(Workshop until 15:30\)"
wait_for "^ 8:00A +6:30–7:00 Run"
wait_for "^ 8:00P +22:00–23:00 Night train"
wait_for "Ana's birthday"
# A note typed in the row of the stand-up is the row's note, beside it.
tm send-keys Down
tm send-keys Enter
wait_for "Accept"
wait_for "9:00A, [A-Za-z]+ [A-Za-z]+ [0-9]+, [0-9]+: 9:30–9:45"
tm send-keys -l "Bring slides"
tm send-keys Enter
wait_for "^ 9:00A +Bring slides · 9:30–9:45 Stand-up"
tm send-keys C-s
# The next day shows none of them; the day before shows them again.
tm send-keys NPage
hides "Stand-up" || fail "the next day still shows the stand-up"
tm send-keys PPage
wait_for "^ 9:00A +Bring slides · 9:30–9:45 Stand-up"
tm send-keys C-q
wait_exit "$exit_file"
notes=$(cd "$folder" && echo pw | "$admin" export carol --format text $range 2>/dev/null)
[ "$notes" = "$(date +%Y-%m-%d) 09:00  Bring slides" ] || fail "the day's notes: $notes"
echo "PASS"
