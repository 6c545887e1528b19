#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The planner in a terminal, driven through tmux as a user would: log on,
# write a note for 10:00 with the keyboard, step a day forward and back
# with the menu, read the screen, quit with Ctrl+Q and look at the user
# file on disk. Then vorlix-admin in the terminal: a new password typed at
# prompts that show nothing, the agenda and a search, the planner again
# with the new password, and the removal of the user after its question.
#
# usage: tty_test.sh VORLIX VORLIX-ADMIN TMUX
# The planner runs without a display, so it chooses the terminal itself.
# Runs in the current directory, in a fresh planner folder "run".
set -u

program=$1
admin=$2
tmux_program=$3

folder="$PWD/run"
. "$(dirname "$0")/tmux_lib.sh"

# The heading line of the page: weekday, month, day and year.
heading_pattern='^ +[A-Z]+DAY [A-Z]+ [0-9]{1,2}, [0-9]{4}'
heading() {
    screen | grep -Eo -- "${heading_pattern#^ +}" | head -n 1
}

# The heading of the day after a heading, as the planner writes it.
next_heading() {
    local month day year
    read -r _ month day year <<<"${1//,/}"
    date -d "$month $day $year + 1 day" +"%A %B %-d, %Y" | tr '[:lower:]' '[:upper:]'
}

rm -rf "$folder"
mkdir -p "$folder"
(cd "$folder" && "$admin" init) || fail "vorlix-admin init"

tm new-session -d -x 80 -y 24 -c "$folder" \
    "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '$program'; echo \$? > '$folder/exit.code'" \
    || fail "tmux did not start"

# Logon: ID, Tab, password, Tab to the Enter button, which Enter presses.
wait_for "User ID"

# Without a display the planner loads nothing of the window toolkit.
planner_pid=$(pgrep -P "$(tm display-message -p '#{pane_pid}')" | head -n 1)
[ -n "$planner_pid" ] && [ -r "/proc/$planner_pid/maps" ] || fail "the planner's process is not found"
grep -q 'libQt6' "/proc/$planner_pid/maps" && fail "the planner in the terminal loaded Qt"
grep -q 'pm_qt' "/proc/$planner_pid/maps" && fail "the planner in the terminal loaded its Qt module"
tm send-keys -l "alice"
tm send-keys Tab
tm send-keys -l "secret"
tm send-keys Tab
wait_for $'\e\\[7m\\[ Enter \\]' -e
screen | grep -Eq "secret|\*\*\*" && fail "the password field shows what was typed"
tm send-keys Enter
type_password_again secret
wait_for "New User Added!"
tm send-keys Enter
wait_gone "New User Added!"
wait_for "$heading_pattern"
today=$(heading)

# The keyboard's row starts on the top row (8:00A) and goes no higher:
# Up there stays on it, two rows down is 10:00, then one too far and back,
# then the dialog opens on it.
tm send-keys Up Up Down Down Down Up Enter
wait_for "Accept"
tm send-keys -l "Dentist at ten, café"
tm send-keys Enter
wait_for "^10:00A +Dentist at ten, café"

# Next Day with the keyboard's menu: F10 opens File, Right moves to
# Options, whose first item is Next Day.
tomorrow=$(next_heading "$today")
tm send-keys F10 Right Enter
wait_for "^ +$tomorrow"
screen | grep -q "Dentist" && fail "the next day shows the note of the day before"

# Previous Day with Alt and the menu's letter, then the item's mnemonic.
tm send-keys M-o
wait_for "Previous Day"
tm send-keys y
wait_for "^ +$today"
wait_for "^10:00A +Dentist at ten, café"

# The page keys step the days as the menu does: Page Down the next day,
# Page Up the day before, Home back to today.
tm send-keys NPage
wait_for "^ +$tomorrow"
tm send-keys PPage
wait_for "^ +$today"
tm send-keys PPage
wait_gone "^ +$today"
tm send-keys Home
wait_for "^ +$today"
wait_for "^10:00A +Dentist at ten, café"

# The thirteen hour labels stand at the start of thirteen lines, in order,
# under the heading.
labels=$(screen | grep -Eo '^( [0-9]|1[0-2]):00[AP]' | tr '\n' ' ')
expected=" 8:00A  9:00A 10:00A 11:00A 12:00P  1:00P  2:00P  3:00P  4:00P  5:00P  6:00P  7:00P  8:00P "
[ "$labels" = "$expected" ] || fail "hour labels: '$labels'"
heading_line=$(screen | grep -En "$heading_pattern" | cut -d: -f1)
first_label_line=$(screen | grep -En '^ 8:00A' | cut -d: -f1)
[ "$first_label_line" -eq $((heading_line + 1)) ] || fail "the heading is not above the 8:00A row"

# A right click (mouse button 3 of the terminal, in the terminal's own
# mouse report: Esc [ M, button, column and line, each plus 33) on the
# 2:00P row writes a second note there, which makes the page changed.
click_right() {
    local col=$1 line=$2
    local x y
    x=$(printf %x $((33 + col)))
    y=$(printf %x $((33 + line)))
    tm send-keys -H 1b 5b 4d 22 "$x" "$y" 1b 5b 4d 23 "$x" "$y"
}
line=$(screen | grep -n '^ 2:00P' | cut -d: -f1)
click_right 30 $((line - 1))
wait_for "Accept"
tm send-keys -l "Call Bob"
tm send-keys Enter
wait_for "^ 2:00P +Call Bob"

# A larger terminal shows the same page at its bottom.
tm resize-window -x 100 -y 30
page_at_bottom() {
    [ "$(screen | wc -l)" -eq 30 ] && [ "$(screen | tail -n 1 | cut -c1-6)" = " 8:00P" ]
}
for _ in $(seq 300); do
    page_at_bottom && break
    sleep 0.1
done
page_at_bottom || fail "the page is not at the bottom of the larger terminal"
wait_for "^10:00A +Dentist at ten, café"

# Quit asks whether to save the changed page; until then the planner runs.
[ -e "$folder/exit.code" ] && fail "the planner ended before Quit"
tm send-keys C-q
wait_for "Do you want to save"
tm send-keys y

for _ in $(seq 300); do
    [ -s "$folder/exit.code" ] && break
    sleep 0.1
done
[ -s "$folder/exit.code" ] || fail "the planner did not end after Quit"
[ "$(cat "$folder/exit.code")" = 0 ] || fail "exit code $(cat "$folder/exit.code")"

# One page was written, today's, in the user's folder.
files=("$folder"/alice/*.dat)
[ "${#files[@]}" -eq 1 ] && [ -f "${files[0]}" ] || fail "user files: ${files[*]}"
size=$(stat -c %s "${files[0]}")
[ "$size" -eq 1820 ] || fail "the user file has $size bytes"
[ "$(stat -c %s "$folder/vorlix.str")" -eq 160 ] || fail "the startup file changed its size"

# vorlix-admin in the same folder, in a terminal of its own: each command
# in a tmux session that stays on the screen after the command ended.
admin_start() {
    next_server
    rm -f "$folder/admin.code"
    tm new-session -d -x 80 -y 24 -c "$folder" \
        "'$admin' $1; echo \$? > '$folder/admin.code'; sleep 60" || fail "tmux did not start $1"
}
admin_done() {
    for _ in $(seq 300); do
        [ -s "$folder/admin.code" ] && break
        sleep 0.1
    done
    [ "$(cat "$folder/admin.code" 2>/dev/null)" = "$1" ] || fail "vorlix-admin ended with $(cat "$folder/admin.code" 2>/dev/null), not $1"
}
# Types a password at its prompt; the terminal must not show it.
answer() {
    wait_for "$1"
    tm send-keys -l "$2"
    tm send-keys Enter
}

# A new password: the old one, then the new one twice, none of them shown.
admin_start "passwd alice"
answer "^Old password:" secret
answer "^New password:" n3w
answer "^New password again:" n3w
admin_done 0
screen | grep -Eq "secret|n3w" && fail "passwd showed a password"

# The agenda of the coming week starts with today's page.
admin_start "agenda alice"
answer "^Password:" n3w
wait_for "^10:00A  Dentist at ten, café$"
screen | grep -Eq "^$today$" || fail "the agenda has no heading '$today'"
screen | grep -Eq "^ 2:00P  Call Bob$" || fail "the agenda lacks the 2:00P note"
admin_done 0

# Search in other letter case.
admin_start "search alice CAFÉ"
answer "^Password:" n3w
wait_for "^[0-9]{4}-[0-9]{2}-[0-9]{2} 10:00  Dentist at ten, café$"
admin_done 0

# The planner lets alice on with the new password only.
next_server
rm -f "$folder/exit.code"
tm new-session -d -x 80 -y 24 -c "$folder" \
    "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '$program'; echo \$? > '$folder/exit.code'" \
    || fail "tmux did not start"
# The old password is refused and the logon dialog comes back with the ID
# kept and the password field taking the keyboard; the new one goes in
# there.
wait_for "User ID"
tm send-keys -l "alice"
tm send-keys Tab
tm send-keys -l "secret"
tm send-keys Tab Enter
wait_for "Password not valid!"
tm send-keys Enter
wait_gone "Password not valid!"
wait_for "User ID +\\[alice"
tm send-keys -l "n3w"
tm send-keys Tab Enter
wait_for "Access granted!"
tm send-keys Enter
wait_for "^10:00A +Dentist at ten, café"
tm send-keys C-q
for _ in $(seq 300); do
    [ -s "$folder/exit.code" ] && break
    sleep 0.1
done
[ "$(cat "$folder/exit.code" 2>/dev/null)" = 0 ] || fail "the planner did not end with 0 after Quit"

# remove asks on a terminal; the notes stay in the renamed folder.
admin_start "remove alice"
wait_for "^Remove the user alice\? The notes are kept in alice\.removed-[0-9]{8}\. \[y/N\]"
tm send-keys y Enter
wait_for "^The notes of alice are kept in alice\.removed-[0-9]{8}\.$"
admin_done 0
kept=("$folder"/alice.removed-*/*.dat)
[ -f "${kept[0]}" ] || fail "no notes kept after remove"
[ -z "$(cd "$folder" && "$admin" users)" ] || fail "alice is still listed"

echo "PASS"
