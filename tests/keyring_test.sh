#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The key of a user's notes in a real keyring: GNOME Keyring's daemon on
# the session bus of this run (dbus-run-session), its login keyring made
# and unlocked here. After login, agenda, remind and sync read the notes
# with nothing on standard input; passwd puts the new key in place of the
# old; after logout they ask for the password again.
#
# usage: dbus-run-session -- keyring_test.sh VORLIX-ADMIN MAKE-PLANNER-FOLDER
set -u

admin=$1
maker=$2
base=$(mktemp -d "${TMPDIR:-/tmp}/vorlix-keyring.XXXXXX") || exit 1
daemon=""
cleanup() {
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
    rm -rf "$base"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

export HOME="$base/home" XDG_DATA_HOME="$base/home/.local/share" XDG_RUNTIME_DIR="$base/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$base/planner"
chmod 700 "$XDG_RUNTIME_DIR"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus: run under dbus-run-session"
# The daemon makes the login keyring with this password and unlocks it.
eval "$(printf 'keyring password' | gnome-keyring-daemon --unlock --components=secrets)"
daemon=${GNOME_KEYRING_PID:-$(pgrep -n -x gnome-keyring-d)}

cd "$base/planner" || exit 1
"$admin" init >/dev/null && "$maker" >/dev/null || fail "no planner folder"
days="--from 01/05/96 --days 1"

# run NAME ARGS...: the command with nothing on standard input; its
# output in $out, its messages in $err, its exit code in $code.
run() {
    out=$("$admin" "$@" </dev/null 2>"$base/err")
    code=$?
    err=$(cat "$base/err")
}
# remind runs until stopped, as a service is stopped: by SIGTERM after
# two seconds; its exit code tells whether it ended by itself.
remind_briefly() {
    timeout --preserve-status -s TERM 2 "$admin" remind anna </dev/null >"$base/out" 2>"$base/err"
    code=$?
    err=$(cat "$base/err")
}

run agenda anna $days
[ "$code" = 1 ] && grep -q "no password given" <<<"$err" || fail "agenda without a login: $code $err"

login=$(echo wrong | "$admin" login anna 2>&1) && fail "login with a wrong password: $login"
login=$(echo s3cret | "$admin" login anna 2>&1) || fail "login: $login"
grep -q s3cret <<<"$login" && fail "login printed the password"
grep -rq s3cret "$base/home" "$base/planner" 2>/dev/null && fail "the password landed in a file"

run agenda anna $days
[ "$code" = 0 ] && [ -z "$err" ] || fail "agenda after the login: $code $err"
grep -q "Dentist" <<<"$out" || fail "agenda after the login read no notes: $out"
remind_briefly
grep -q "no password given" <<<"$err" && fail "remind after the login asked: $err"
# The threads of the keyring's client never take the signal that ends it.
[ "$code" = 0 ] || fail "remind after the login did not end by itself on SIGTERM: $code"
# The sync gets past the logon to the server, which is not there.
run sync anna http://127.0.0.1:9/cal/
grep -q "no password given\|Password" <<<"$err" && fail "sync after the login asked: $err"
[ "$code" = 1 ] || fail "sync to no server: $code"

# passwd asks for the old password all the same and replaces the key.
printf 's3cret\nn3w\nn3w\n' | "$admin" passwd anna >/dev/null 2>&1 || fail "passwd"
run agenda anna $days
[ "$code" = 0 ] && grep -q "Dentist" <<<"$out" || fail "agenda after passwd: $code $out $err"

run logout anna
[ "$code" = 0 ] || fail "logout: $err"
run agenda anna $days
[ "$code" = 1 ] && grep -q "no password given" <<<"$err" || fail "agenda after the logout: $code $err"
remind_briefly
grep -q "no password given" <<<"$err" || fail "remind after the logout: $err"
run sync anna http://127.0.0.1:9/cal/
grep -q "no password given" <<<"$err" || fail "sync after the logout: $err"

# A user removed takes the key of the notes out of the keyring (in a
# planner folder of its own: the entries are kept by folder, and anna of
# the first folder stays logged in).
echo n3w | "$admin" login anna >/dev/null 2>&1 || fail "login again"
mkdir "$base/other" && cd "$base/other" || exit 1
"$admin" init >/dev/null && "$maker" >/dev/null || fail "no second planner folder"
echo s3cret | "$admin" login anna >/dev/null 2>&1 || fail "login in the second folder"
removed=$("$admin" remove anna </dev/null 2>&1) || fail "remove: $removed"
grep -q "no longer in the keyring" <<<"$removed" || fail "remove left the key: $removed"
run logout anna
grep -q "held no key" <<<"$out" || fail "the key outlived the removal: $out $err"
cd "$base/planner" || exit 1
run agenda anna $days
[ "$code" = 0 ] && grep -q "Dentist" <<<"$out" || fail "removal in one folder logged out another: $err"

# A locked keyring keeps its items: logout says so, fails, and the key
# is there still.
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login \
    >/dev/null || fail "the keyring cannot be locked"
run logout anna
[ "$code" = 1 ] && [ -z "$out" ] && grep -q "keyring is locked" <<<"$err" ||
    fail "logout from a locked keyring: $code $out $err"
secret-tool search --all folder "$PWD" user anna 2>/dev/null | grep -q "^label = " ||
    fail "the key left the locked keyring"

# With the daemon and its unlocked keyring gone, the commands ask as
# before and leave the bus alone: none of them has it start a keyring
# daemon, which would ask in a window to unlock a keyring. login may: the
# new daemon's keyring cannot be unlocked here (its prompt needs a
# display), so the login fails.
kill "$daemon" 2>/dev/null
daemon=""
for _ in $(seq 50); do
    pgrep -u "$(id -u)" -f "gnome-keyring-daemon.*$base" >/dev/null || break
    sleep 0.1
done
run agenda anna $days
grep -q "no password given" <<<"$err" || fail "agenda without a keyring: $err"
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean false" ||
    fail "agenda had the bus start a keyring"
echo n3w | "$admin" login anna >/dev/null 2>"$base/err" && fail "login without an unlocked keyring"
echo "PASS"
