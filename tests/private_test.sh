#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The planner's files are its user's alone, tried with a second Unix user:
# run with a loose umask, the planner makes folders and files that the
# other user can neither read nor add to. And a user file that exists but
# cannot be read (root's, mode 0600, as "sudo vorlix-admin import" under
# umask 077 leaves it) is shown as such and never written over by the
# planner, nor taken for an empty day by vorlix-admin.
#
# usage: private_test.sh VORLIX VORLIX-ADMIN TMUX
# Needs root (to add the second user and to run as it); skipped otherwise.
set -u

program=$1
admin=$2
tmux_program=$3
. "$(dirname "$0")/planner_tmux.sh"

if [ "$(id -u)" -ne 0 ] || ! command -v useradd >/dev/null || ! command -v runuser >/dev/null; then
    echo "SKIP: a second Unix user needs root, useradd and runuser"
    exit 0
fi
peer=vorlixpeer
id "$peer" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$peer" \
    || { echo "SKIP: the user $peer cannot be added"; exit 0; }
as_peer() {
    runuser -u "$peer" -- "$@"
}

# The programs and the run folder must be reachable for the second user,
# wherever the build lies (a checkout under a private home folder is not):
# both go to a folder of this run under /tmp.
base=$(mktemp -d /tmp/vorlix-private.XXXXXX) || fail "no scratch folder"
remove_base() {
    rm -rf "$base"
}
cleanup_more=remove_base
chmod 755 "$base"
install -m 755 "$program" "$admin" "$base/"
program="$base/$(basename "$program")"
admin="$base/$(basename "$admin")"

# ---- a loose umask ---------------------------------------------------------
for mask in 022 000; do
    new_folder "umask$mask"
    # A planner folder others may enter, so that only the planner's own
    # modes stand between them and the notes.
    chmod 755 "$folder"
    chmod 644 "$folder/vorlix.str"
    runner="umask $mask;"
    start_tty "umask$mask" keep
    log_on carol
    write_note "Private note"
    tm send-keys C-q
    wait_for "Do you want to save"
    tm send-keys y
    wait_exit "$exit_file"
    file=$(find "$folder/carol" -name '*.dat' | head -n 1)
    [ -n "$file" ] || fail "umask $mask: no user file"
    [ "$(stat -c %a "$folder/carol")" = 700 ] || fail "umask $mask: user folder $(stat -c %a "$folder/carol")"
    [ "$(stat -c %a "$file")" = 600 ] || fail "umask $mask: user file $(stat -c %a "$file")"
    # The startup file was made by init, opened to others above; a save
    # keeps its mode, and check reports it.
    [ "$(stat -c %a "$folder/vorlix.str")" = 644 ] || fail "umask $mask: the save changed the mode"
    (cd "$folder" && "$admin" check) | grep -q "^vorlix.str: open to other users" \
        || fail "umask $mask: check does not report the open startup file"
    chmod 600 "$folder/vorlix.str"
    out=$(cd "$folder" && "$admin" check) || fail "umask $mask: check on the planner's files: $out"
    as_peer cat "$file" >/dev/null 2>&1 && fail "umask $mask: the other user reads the notes"
    as_peer ls "$folder/carol" >/dev/null 2>&1 && fail "umask $mask: the other user lists the folder"
    as_peer touch "$folder/carol/planted" 2>/dev/null && fail "umask $mask: the other user plants a file"
done
runner=""

# ---- a user file that cannot be read --------------------------------------
# The planner folder belongs to the second user, who runs the planner;
# root's file of today, mode 0600, stands in it.
new_folder unreadable
start_tty unreadable keep
log_on dave
tm send-keys C-q
wait_exit "$exit_file"
chown -R "$peer" "$folder"
name=$(date +d%m%d%y.dat | awk '{ printf "d%02d%s\n", substr($0, 2, 2) - 1, substr($0, 4) }')
printf 'root only' >"$folder/dave/$name"
chown root:root "$folder/dave/$name"
chmod 600 "$folder/dave/$name"
before=$(md5sum <"$folder/dave/$name")

runner="runuser -u $peer --"
start_tty unreadable keep
log_on dave "Access granted!"
wait_for "User file could not be read"
tm send-keys Enter
write_note "Lost?"
# Save from the menu: F10 opens File, whose third item is Save.
tm send-keys F10 Down Down Enter
wait_for "User file could not be read"
tm send-keys Enter
tm send-keys C-q
wait_for "Do you want to save"
tm send-keys y
wait_for "User file could not be read"
tm send-keys Enter
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] || fail "Quit: exit code $(cat "$exit_file")"
[ "$(md5sum <"$folder/dave/$name")" = "$before" ] || fail "the unreadable file was written over"
[ "$(stat -c %U "$folder/dave/$name")" = root ] || fail "the unreadable file was replaced"
runner=""

# vorlix-admin as the second user: export, import and check report the
# file and end with 1; import leaves it alone.
ics="$base/one.ics"
printf 'BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:%sT110000\r\nSUMMARY:Meeting\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
    "$(date +%Y%m%d)" >"$ics"
chmod 644 "$ics"
for command in "export dave --format text" "import dave $ics" "check"; do
    out=$(cd "$folder" && printf 'pw\n' | as_peer "$admin" $command 2>&1)
    code=$?
    [ "$code" = 1 ] || fail "vorlix-admin $command: exit code $code: $out"
    echo "$out" | grep -q "$name" || fail "vorlix-admin $command does not name the file: $out"
done
[ "$(md5sum <"$folder/dave/$name")" = "$before" ] || fail "import wrote over the unreadable file"

echo "PASS"
