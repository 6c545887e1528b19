#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A day file that is not a whole page, in the real planner in a terminal
# (tmux): cut to nothing or to 700 bytes, or with a record whose index or
# place is out of range. The planner shows the day as unreadable, with
# what is wrong and how to recover it, and never writes over the file:
# neither Ctrl+S, nor the turn to the next day, nor Quit. Restored, the
# file is read again.
#
# usage: damaged_page_test.sh VORLIX VORLIX-ADMIN TMUX
set -u

program=$1
admin=$2
tmux_program=$3
base="$PWD/damaged"
. "$(dirname "$0")/planner_tmux.sh"

# Four bytes of a little-endian VALUE written over FILE at OFFSET.
put_int32() {
    local file=$1 offset=$2 value=$3
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((value & 255)) $((value >> 8 & 255)) \
        $((value >> 16 & 255)) $((value >> 24 & 255)))" |
        dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

# carol's page of today with a note on 8:00A, saved by the planner.
start_tty damaged
log_on carol
write_note "Whole page"
tm send-keys C-q
wait_for "Do you want to save"
tm send-keys y
wait_exit "$exit_file"
page=$(today_page carol)
[ "$(stat -c %s "$page")" = 1820 ] || fail "no page of today was saved"
cp "$page" "$base/whole.dat"

for shape in empty cut index place; do
    cp "$base/whole.dat" "$page"
    case $shape in
        empty) : >"$page"; why="0 bytes, not 1820" ;;
        cut) truncate -s 700 "$page"; why="700 bytes, not 1820" ;;
        index) put_int32 "$page" 700 99; why="record 5: index 99 out of range 0-12" ;;
        place) put_int32 "$page" 708 -7; why="record 5: place -99,-7 out of range 0-32767" ;;
    esac
    before=$(md5sum <"$page")
    start_tty damaged keep
    log_on carol "Access granted!"
    wait_for "User file could not be read"
    notice=$(box_text)
    for words in "is damaged ($why)" "restore the file from a backup or move it away"; do
        [[ $notice == *"$words"* ]] || fail "$shape: the notice does not say '$words'"
    done
    tm send-keys Enter
    wait_gone "User file could not be read"
    screen | grep -q "Whole page" && fail "$shape: the page shows what could be read"
    write_note "Typed on the damaged day"
    tm send-keys C-s
    wait_for "User file could not be read"
    tm send-keys Enter
    wait_gone "User file could not be read"
    tm send-keys NPage
    wait_for "User file could not be read"
    tm send-keys Enter
    wait_gone "Typed on the damaged day"
    tm send-keys PPage
    wait_for "User file could not be read"
    tm send-keys Enter
    write_note "Typed again"
    tm send-keys C-q
    wait_for "Do you want to save"
    tm send-keys y
    wait_for "User file could not be read"
    tm send-keys Enter
    wait_exit "$exit_file"
    [ "$(cat "$exit_file")" = 0 ] || fail "$shape: Quit: exit code $(cat "$exit_file")"
    [ "$(md5sum <"$page")" = "$before" ] || fail "$shape: the damaged page was written over"
    out=$(cd "$folder" && "$admin" check) && fail "$shape: check found nothing"
    [[ $out == *"restore the file from a backup or move it away"* ]] \
        || fail "$shape: check does not say how to recover: $out"
done

# Restored from the copy, the day is read again.
cp "$base/whole.dat" "$page"
start_tty damaged keep
log_on carol "Access granted!"
wait_for "^ 8:00A +Whole page"
tm send-keys C-q
wait_exit "$exit_file"
echo "PASS"
