#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A save that fails keeps the note, in the real planner in a terminal
# (tmux): on a full disk (a small tmpfs over the user folder, in a mount
# namespace of the planner's own) and with the user folder moved away, the
# notice says why and what to do, the note stays on the page, and neither
# Quit nor a turn of the page goes on past it; once the cause is gone the
# page is saved; the same while another writer holds the user folder. A
# user folder moved away and made again while the planner runs is where
# the next save goes, which vorlix-admin reads.
#
# usage: failed_save_test.sh VORLIX VORLIX-ADMIN TMUX
set -u

program=$1
admin=$2
tmux_program=$3
base="$PWD/failed"
. "$(dirname "$0")/planner_tmux.sh"

# The notes of ID as text lines, as vorlix-admin reads them in $folder;
# the words before them run it elsewhere (in the planner's namespace).
notes_of() {
    local id=$1
    shift
    "$@" sh -c "cd '$folder' && printf 'pw\n' | '$admin' export '$id' --format text"
}

# The notice on the screen says WORDS; Enter closes it, and the page then
# still shows NOTE on 8:00A and the planner runs.
expect_notice() {
    local words=$1 note=$2
    wait_for "Error in Saving User File"
    [[ $(box_text) == *"$words"* ]] || fail "the notice does not say '$words': $(box_text)"
    tm send-keys Enter
    wait_gone "Error in Saving User File"
    wait_for "^ 8:00A +$note"
    [ -s "$exit_file" ] && fail "the planner ended after a failed save"
}

# ---- the user folder moved away, and made again -----------------------------
start_tty moved
log_on gus
write_note "Folder gone"
mv "$folder/gus" "$folder/gus.away"
tm send-keys C-s
expect_notice "the folder gus is gone. The page stays as it is: put it back or make it again, then save again." "Folder gone"
tm send-keys NPage
expect_notice "the folder gus is gone" "Folder gone"
tm send-keys C-q
wait_for "Do you want to save"
tm send-keys y
expect_notice "the folder gus is gone" "Folder gone"
mv "$folder/gus.away" "$folder/gus"
tm send-keys C-s
wait_until "the save after the folder came back failed" test -s "$(today_page gus)"
# Moved away and another made in its place: the save goes to the new one.
kept=$(md5sum <"$(today_page gus)")
tm send-keys DC
wait_gone "Folder gone"
write_note "After the swap"
mv "$folder/gus" "$folder/gus.old"
mkdir -m 700 "$folder/gus"
tm send-keys C-q
wait_for "Do you want to save"
tm send-keys y
# The new folder holds no note at 8:00A, where the page changed its note:
# the page keeps its own and says so.
wait_for "also changed elsewhere"
tm send-keys Enter
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] || fail "Quit: exit code $(cat "$exit_file")"
notes=$(notes_of gus)
[[ $notes == *"08:00  After the swap"* ]] || fail "the save did not go to the new folder: $notes"
[ "$(ls "$folder/gus.old")" = "$(basename "$(today_page gus)")" ] &&
    [ "$(md5sum <"$folder/gus.old/$(basename "$(today_page gus)")")" = "$kept" ] ||
    fail "the save went to the folder moved away"

# ---- another writer holding the user folder ----------------------------------
# An import or a change of password holds the folder's lock for its whole
# run: a turn of the page, Quit and New stay on the changed page.
start_tty busy
log_on ida
write_note "While busy"
flock -o "$folder/ida" sleep 120 &
holder=$!
wait_until "the lock was not taken" sh -c "! flock -n '$folder/ida' true"
busy() {
    wait_for "being written by another program"
    tm send-keys Enter
    wait_gone "being written by another program"
    wait_for "^ 8:00A +While busy"
    [ -s "$exit_file" ] && fail "the planner ended at a busy folder"
}
heading=$(screen | grep -E "^ +[A-Z]+DAY ")
tm send-keys NPage
busy
screen | grep -qF "$heading" || fail "the page turned at a busy folder"
tm send-keys C-q
wait_for "Do you want to save"
tm send-keys y
busy
tm send-keys F10 Enter Enter
wait_for "Do you want to save"
tm send-keys y
busy
screen | grep -q "User ID" && fail "New logged off from the unsaved page"
kill "$holder"
wait "$holder" 2>/dev/null
tm send-keys C-s
wait_until "the save after the lock was freed failed" test -s "$(today_page ida)"
tm send-keys C-q
wait_exit "$exit_file"

# ---- a full disk -------------------------------------------------------------
if ! unshare -rm true 2>/dev/null; then
    echo "SKIP the full disk: no mount namespace (unshare -rm) here"
    echo "PASS"
    exit 0
fi
new_folder full
start_tty full keep
log_on hal
tm send-keys C-q
wait_exit "$exit_file"
# The user folder is a tmpfs of 64 KiB, filled up before the planner starts.
runner="unshare -rm sh -c 'mount -t tmpfs -o size=64k,mode=700 tmpfs hal && (cat /dev/zero >hal/filler 2>/dev/null; true) && exec \"\$0\" \"\$@\"'"
start_tty full keep
runner=""
log_on hal "Access granted!"
planner=$(planner_pid)
inside=(nsenter -t "$planner" -U -m)
write_note "Disk full"
tm send-keys C-s
expect_notice "the disk is full. The page stays as it is: make room on the disk, then save again." "Disk full"
tm send-keys NPage
expect_notice "the disk is full" "Disk full"
"${inside[@]}" rm "$folder/hal/filler" || fail "the filler cannot be removed"
tm send-keys C-s
wait_until "the save after room was made failed" "${inside[@]}" test -s "$(today_page hal)"
notes=$(notes_of hal "${inside[@]}")
[[ $notes == *"08:00  Disk full"* ]] || fail "the note was not saved: $notes"
tm send-keys C-q
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] || fail "Quit after the full disk: exit code $(cat "$exit_file")"
echo "PASS"
