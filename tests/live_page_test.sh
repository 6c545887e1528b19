#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The page open in the real planner in a terminal (tmux) shows what
# vorlix-admin writes into its day from another process, with no key
# pressed: an unchanged page becomes the file, a page with a note not yet
# saved keeps it beside the new one, and the save that follows keeps both.
#
# usage: live_page_test.sh VORLIX VORLIX-ADMIN TMUX
set -u

program=$1
admin=$2
tmux_program=$3
base="$PWD/run"
. "$(dirname "$0")/planner_tmux.sh"

today=$(date +%Y%m%d)
range="--from $(date +%m/%d/%y) --to $(date +%m/%d/%y)"
# import_at HOUR TEXT: one event of today, imported as the planner runs.
import_at() {
    printf 'BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:%sT%02d0000\r\nSUMMARY:%s\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
        "$today" "$1" "$2" >"$base/in.ics"
    # shellcheck disable=SC2086
    (cd "$folder" && echo pw | "$admin" import carol "$base/in.ics" $range >/dev/null 2>&1) \
        || fail "import of $2 beside the planner"
}

start_tty live
log_on carol
import_at 10 "From the phone"
wait_for "^10:00A +From the phone"
write_note "Typed here"
import_at 11 "Second event"
wait_for "^11:00A +Second event"
wait_for "^ 8:00A +Typed here"
wait_for "^10:00A +From the phone"
tm send-keys C-q
wait_for "Do you want to save"
tm send-keys y
wait_exit "$exit_file"
notes=$(cd "$folder" && echo pw | "$admin" export carol --format text $range 2>/dev/null)
for note in "From the phone" "Second event" "Typed here"; do
    grep -q "$note" <<<"$notes" || fail "after the save the day lacks $note: $notes"
done
echo "PASS"
