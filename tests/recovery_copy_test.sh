#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A page that cannot be saved at an end nobody can be asked about, in the
# real planner in a terminal (tmux): on a full disk (a small tmpfs over the
# user folder, in a mount namespace of the planner's own, as in
# failed_save_test.sh) SIGTERM ends the planner with 143, and its changed
# page goes to a recovery copy in $XDG_RUNTIME_DIR, readable by its owner
# only and scrambled as a page is. The next logon offers it: Yes puts its
# note on its page, saved, and the copy goes; No drops the copy.
#
# usage: recovery_copy_test.sh VORLIX VORLIX-ADMIN TMUX
set -u

program=$1
admin=$2
tmux_program=$3
base="$PWD/recovery"
. "$(dirname "$0")/planner_tmux.sh"

if ! unshare -rm true 2>/dev/null; then
    echo "SKIP: no mount namespace (unshare -rm) here"
    echo "PASS"
    exit 0
fi
rm -rf "$base"
mkdir -p "$base/runtime"
chmod 700 "$base/runtime"
export XDG_RUNTIME_DIR="$base/runtime"

# hal registered, then the planner ended by SIGTERM with NOTE typed on a
# full disk: the recovery copy is the one file of the runtime folder.
ended_on_a_full_disk() {
    local note=$1
    new_folder "$2"
    start_tty "$2" keep
    log_on hal
    tm send-keys C-q
    wait_exit "$exit_file"
    # The user folder is a tmpfs of 64 KiB, filled up before the planner starts.
    runner="unshare -rm sh -c 'mount -t tmpfs -o size=64k,mode=700 tmpfs hal && (cat /dev/zero >hal/filler 2>/dev/null; true) && exec \"\$0\" \"\$@\"'"
    start_tty "$2" keep
    runner=""
    log_on hal "Access granted!"
    write_note "$note"
    kill -TERM "$(planner_pid)"
    wait_exit "$exit_file"
    [ "$(cat "$exit_file")" = 143 ] || fail "SIGTERM: exit code $(cat "$exit_file")"
    copy=$(ls "$XDG_RUNTIME_DIR"/vorlix-*-hal-recovered-"$(basename "$(today_page hal)")" 2>/dev/null)
    [ -n "$copy" ] || fail "no recovery copy in the runtime folder: $(ls -A "$XDG_RUNTIME_DIR")"
    [ "$(stat -c '%a %s' "$copy")" = "600 1820" ] || fail "the copy: $(stat -c '%a %s' "$copy")"
    grep -q "$note" "$copy" && fail "the copy holds the note as plain text"
    [ -e "$(today_page hal)" ] && fail "a page was saved on the full disk"
}

# The next logon offers the copy; ANSWER it (y for Yes, Alt+N for No, as
# the question takes it).
offered() {
    start_tty "$1" keep
    log_on hal "Access granted!"
    wait_for "ended without saving your notes of $(date +%m/%d/%y)"
    tm send-keys "$2"
    wait_gone "ended without saving"
}

ended_on_a_full_disk "Kept aside" taken
offered taken y
wait_for "^ 8:00A +Kept aside"
[ -z "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "the copy taken is still there: $(ls -A "$XDG_RUNTIME_DIR")"
notes=$(cd "$folder" && printf 'pw\n' | "$admin" export hal --format text)
[[ $notes == *"08:00  Kept aside"* ]] || fail "the note taken was not saved: $notes"
tm send-keys C-q
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] || fail "Quit after taking the copy: exit code $(cat "$exit_file")"

ended_on_a_full_disk "Dropped" dropped
offered dropped M-n
[ -z "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "the copy dropped is still there: $(ls -A "$XDG_RUNTIME_DIR")"
screen | grep -q "Dropped" && fail "the page shows the note dropped"
tm send-keys C-q
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] || fail "Quit after dropping the copy: exit code $(cat "$exit_file")"
echo "PASS"
