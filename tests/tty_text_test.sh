#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Text of every kind in the planner's terminal, driven through tmux:
# notes whose characters take zero, one and two cells, shown at every
# terminal width from 80 down to 1 column and after a start in 40 columns;
# bytes typed that are no UTF-8, which become U+FFFD while typing goes on;
# a Latin-1 terminal typing "Müller"; a UTF-8 terminal in the POSIX
# locale typing "café"; and TERM=dumb, which is refused.
#
# usage: tty_text_test.sh VORLIX VORLIX-ADMIN TMUX
# Runs in the current directory, in a fresh planner folder "run".
set -u

program=$1
admin=$2
tmux_program=$3

folder="$PWD/run"
locales="$PWD/locales"
. "$(dirname "$0")/tmux_lib.sh"

fail_details() {
    if [ -f "$folder/err" ]; then
        echo "---- standard error ----"
        cat "$folder/err"
    fi
}

# Starts the planner in a terminal of a width, with more environment.
start() {
    local width=$1
    shift
    rm -f "$folder/exit.code" "$folder/err"
    next_server
    tm new-session -d -x "$width" -y 24 -c "$folder" \
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $* '$program' 2>'$folder/err'; echo \$? > '$folder/exit.code'" \
        || fail "tmux did not start"
}

# Waits until the planner ended, and checks its exit code.
ended_with() {
    wait_until "the planner did not end" test -s "$folder/exit.code"
    [ "$(cat "$folder/exit.code")" = "$1" ] || fail "exit code $(cat "$folder/exit.code"), not $1"
}

alive() {
    [ -s "$folder/exit.code" ] && fail "the planner ended with $(cat "$folder/exit.code") $*"
    return 0
}

logon() {
    wait_for "User ID"
    tm send-keys -l "$1"
    tm send-keys Tab
    tm send-keys -l "secret"
    tm send-keys Tab
    wait_for $'\e\\[7m\\[ ?Enter ?\\]' -e
    tm send-keys Enter
    [ "$2" != "New User Added!" ] || type_password_again secret
    wait_for "$2"
    tm send-keys Enter
}

# Writes a note on the row that a number of Up or Down keys leads to from
# the keyboard's row, and waits until the page shows it.
write_note() {
    local key=$1 count=$2 text=$3 shown=$4
    for _ in $(seq "$count"); do tm send-keys "$key"; done
    tm send-keys Enter
    wait_for "Accept"
    tm send-keys -l "$text"
    tm send-keys Enter
    wait_for "$shown"
}

# The quit of a changed page, saved.
quit_saving() {
    tm send-keys C-q
    wait_for "Do you want to save"
    tm send-keys y
    ended_with 0
}

rm -rf "$folder" "$locales"
mkdir -p "$folder"
(cd "$folder" && "$admin" init) || fail "vorlix-admin init"

# ---- characters of zero, one and two cells at every width -------------
# Each note is as long as a note may be; every one of its cells ends in a
# zero-width character (a variation selector, a combining accent) or is
# wide, so that at every width the last visible cell is such a one.
hearts=$(printf 'a\u2764\ufe0f%.0s' $(seq 18))
accents=$(printf 'e\u0301%.0s' $(seq 42))
wide=$(printf '\u4f1a%.0s' $(seq 42))
start 80
logon alice "New User Added!"
wait_for "8:00P"
write_note Down 2 "$hearts" "^10:00A +a"
write_note Down 1 "$accents" "^11:00A +e"
write_note Down 1 "$wide" $'^12:00P +\u4f1a'
for width in $(seq 79 -1 1); do
    tm resize-window -x "$width"
    sleep 0.05
    alive "at $width columns"
done
tm resize-window -x 40
wait_for "^10:00A +a"
alive "back at 40 columns"
quit_saving

# The saved notes at a start in 40 columns, and in 20.
for width in 40 20; do
    start "$width"
    logon alice "granted!"
    wait_for "^10:00A +a"
    sleep 0.3
    alive "after the logon in $width columns"
    tm send-keys C-q
    ended_with 0
done

# ---- bytes that are no UTF-8 ------------------------------------------
# Typed between "ab" and "cd" on the empty rows from 1:00P down: each byte that
# begins no character is one U+FFFD, and Enter still takes the note.
cases=("fc:1" "80:1" "c3:1" "fe:1" "c0 af:2" "e2 82:2" "ed a0 80:3")
labels=(" 1:00P" " 2:00P" " 3:00P" " 4:00P" " 5:00P" " 6:00P" " 7:00P")
start 80
logon alice "granted!"
wait_for "^ 8:00P"
row=0
for entry in "${cases[@]}"; do
    bytes=${entry%%:*}
    count=${entry##*:}
    if [ "$row" -eq 0 ]; then
        tm send-keys Down Down Down Down Down
    else
        tm send-keys Down
    fi
    tm send-keys Enter
    wait_for "Accept"
    tm send-keys -l "ab"
    # shellcheck disable=SC2086
    tm send-keys -H $bytes
    tm send-keys -l "cd"
    tm send-keys Enter
    label=${labels[$row]}
    marks=$(printf '\ufffd%.0s' $(seq "$count"))
    wait_for "^$label +ab${marks}cd"
    row=$((row + 1))
done
quit_saving

# ---- a Latin-1 terminal ---------------------------------------------
# The locale is made for the test; where the system cannot make it (no
# locale sources), the case is skipped.
if mkdir -p "$locales" && localedef -i de_DE -f ISO-8859-1 "$locales/de_DE.ISO-8859-1" 2>/dev/null; then
    start 80 "LOCPATH='$locales' LC_ALL=de_DE.ISO-8859-1"
    logon alice "granted!"
    wait_for "^ 8:00P"
    tm send-keys Enter
    wait_for "Accept"
    tm send-keys -H 4d fc 6c 6c 65 72
    tm send-keys Enter
    sleep 0.3
    quit_saving
    notes=$(cd "$folder" && printf 'secret\n' | "$admin" export alice --format text)
    echo "$notes" | grep -Eq "08:00  Müller$" || fail "the Latin-1 note was kept as: $notes"
else
    echo "SKIP: Latin-1 terminal (localedef cannot make de_DE.ISO-8859-1)"
fi

# ---- the POSIX locale in a UTF-8 terminal ----------------------------
# LC_ALL=C, or no locale at all as over ssh: the letters typed are kept
# as they were typed, in the note of an empty row (how many Down keys lead
# to it, its label, its hour in the export).
cases=("LC_ALL=C|1| 9:00A|09" "-u LC_ALL -u LC_CTYPE -u LANG|12| 8:00P|20")
for entry in "${cases[@]}"; do
    IFS="|" read -r env_case downs label hour <<<"$entry"
    start 80 "$env_case"
    logon alice "granted!"
    wait_for "^ 8:00P"
    for _ in $(seq "$downs"); do tm send-keys Down; done
    tm send-keys Enter
    wait_for "Accept"
    tm send-keys -l "café"
    tm send-keys Enter
    wait_for "^$label +café"
    quit_saving
    notes=$(cd "$folder" && printf 'secret\n' | "$admin" export alice --format text)
    echo "$notes" | grep -Eq "$hour:00  café$" || fail "$env_case: the note was kept as: $notes"
done

# ---- a terminal that cannot place the cursor -------------------------
start 80 "TERM=dumb"
ended_with 1
grep -q "the terminal cannot be used (TERM=dumb)" "$folder/err" || fail "TERM=dumb: $(cat "$folder/err")"

echo "PASS"
