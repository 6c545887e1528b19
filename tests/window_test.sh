#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The planner's window under a real X server (Xvfb) and window manager
# (openbox), looked at in pictures of the screen: at its first size, made
# larger with xdotool, maximised through the window manager and made small, the
# heading and all thirteen ruled rows are on the screen and the rows grow
# with the window; a note cut to its row shows whole in the row's tooltip;
# and started with QT_SCALE_FACTOR=2 on a 1280 x 800 screen the window
# fits the screen with the heading and the thirteen rows on it. A note
# dialog open over a row that another program changes says so when it
# closes. The windows carry the desktop entry's class and a title each.
# window_shot.py reads the pictures.
#
# usage: window_test.sh VORLIX VORLIX-ADMIN TMUX
set -u

program=$1
admin=$2
tmux_program=$3
base="$PWD/run"
rm -rf "$base"
mkdir -p "$base"
shot_reader="$(dirname "$0")/window_shot.py"
maximise="$(dirname "$0")/x_maximise.py"
. "$(dirname "$0")/planner_tmux.sh"
. "$(dirname "$0")/x_lib.sh"

for tool in Xvfb openbox xdotool xwd xprop xwininfo; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

fail_details() {
    echo "---- last picture: ${shot:-none} ----"
    [ -n "${window:-}" ] && geometry 2>/dev/null
}

# The window's rectangle on the screen: X Y WIDTH HEIGHT, as xwininfo
# gives it (xdotool counts the window manager's frame twice in Y).
geometry() {
    xwininfo -id "${1:-$window}" | awk '
        /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

# shoot: what window_shot.py sees of the page now, in lines, heading,
# top, bottom and spacing; shot holds its report.
shoot() {
    xwd -root -silent >"$base/screen.xwd" || fail "xwd took no picture"
    # shellcheck disable=SC2046
    shot=$(python3 "$shot_reader" "$base/screen.xwd" $(geometry)) || fail "the picture was not read"
    eval "$shot"
}

# page_whole WHAT: the thirteen ruled lines and the green heading on the
# screen, waiting for the window to have drawn itself.
page_whole() {
    for _ in $(seq 100); do
        shoot
        [ "$lines" -eq 13 ] && [ "$heading" -gt 100 ] && return 0
        sleep 0.2
    done
    fail "$1: $shot"
}

# The window lies on the screen of WIDTH x HEIGHT.
on_screen() {
    read -r gx gy gw gh <<<"$(geometry)"
    [ "$gx" -ge 0 ] && [ "$gy" -ge 0 ] && [ $((gx + gw)) -le "$2" ] && [ $((gy + gh)) -le "$3" ] ||
        fail "$1: the window ($gx,$gy ${gw}x$gh) is not on the ${2}x$3 screen"
}

# wait_size WHAT TEST: until the window's size passes the test, given as
# an arithmetic expression on gw and gh.
wait_size() {
    for _ in $(seq 300); do
        read -r gx gy gw gh <<<"$(geometry)"
        (( $2 )) && return 0
        sleep 0.1
    done
    fail "$1: the window stayed ${gw}x$gh"
}

log_on_qt() {
    wait_dialog "" "logon"
    local logon=$dialog
    xdotool type --delay 20 "$1"
    xdotool key Tab
    xdotool type --delay 20 pw
    xdotool key Return
    type_password_again_qt "$logon" "logon"
    logon=$dialog
    wait_dialog "$logon" "the logon's notice"
    xdotool key Return
    wait_main "the logon's notice"
}

# ---- a 1024 x 768 screen -----------------------------------------------------
start_x 1024x768
start_qt sizes
log_on_qt erin
# A note on 10:00A (two rows down from 8:00A), longer than a small window's
# row.
xdotool key Down Down Return
wait_dialog "" "the note dialog"
# The desktop matches every window to the desktop entry by its class, and
# names each by its title.
entry_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../packaging/net.vorlix.ToDo.desktop")
[ "$entry_class" = net.vorlix.ToDo ] || fail "the desktop entry's StartupWMClass is $entry_class"
for titled in "$window:Vorlix to Do" "$dialog:Vorlix to Do – Note"; do
    id=${titled%%:*}
    xprop -id "$id" WM_CLASS | grep -q "\"$entry_class\"\$" ||
        fail "window $id: $(xprop -id "$id" WM_CLASS), not the class $entry_class"
    xprop -id "$id" _NET_WM_NAME | grep -qF "= \"${titled#*:}\"" ||
        fail "window $id: $(xprop -id "$id" _NET_WM_NAME), not the title ${titled#*:}"
done
note="Dentist at ten, bring the insurance card and the letter"
xdotool type --delay 10 "$note"
xdotool key Return
wait_main "the note dialog"

page_whole "first size"
on_screen "first size" 1024 768
# docs/screenshot.png is made here: VORLIX_SCREENSHOT names where the
# picture of the window, with the window manager's frame, goes.
if [ -n "${VORLIX_SCREENSHOT:-}" ]; then
    read -r gx gy gw gh <<<"$(geometry)"
    read -r fl fr ft fb <<<"$(xprop -id "$window" _NET_FRAME_EXTENTS | tr -dc '0-9 ,' | tr ',' ' ')"
    python3 "$shot_reader" "$base/screen.xwd" $((gx - fl)) $((gy - ft)) $((gw + fl + fr)) \
        $((gh + ft + fb)) --png "$VORLIX_SCREENSHOT" || fail "no screenshot"
fi
read -r gx gy gw gh <<<"$(geometry)"
centre=$((gx + gw / 2))
[ $((centre > 512 ? centre - 512 : 512 - centre)) -le 40 ] || fail "the window is not centred: $gx ${gw}"
first_spacing=$spacing

# Larger, by the window manager.
xdotool windowsize "$window" 960 700
wait_size "windowsize 960x700" "gh >= 650"
page_whole "960 x 700"
[ "$spacing" -gt "$first_spacing" ] || fail "the rows did not grow with the window: $spacing <= $first_spacing"
larger_spacing=$spacing

# Maximised, as the title bar's button or a pager asks the window manager.
python3 "$maximise" "$window" add
wait_size "maximised" "gw >= 1000"
page_whole "maximised"
on_screen "maximised" 1024 768
[ "$spacing" -ge "$larger_spacing" ] || fail "maximised, the rows are lower: $spacing < $larger_spacing"

# Back, then small: the long note is cut, and its row's tooltip shows it.
python3 "$maximise" "$window" remove
wait_size "restored" "gw < 1000"
xdotool windowsize "$window" 360 420
wait_size "windowsize 360x420" "gw <= 400"
page_whole "360 x 420"
on_screen "360 x 420" 1024 768
# The 10:00A row: the third band under the top line.
read -r gx gy gw gh <<<"$(geometry)"
row_y=$((top + spacing * 5 / 2))
xdotool mousemove $((gx + gw / 2)) "$row_y"
tooltip=""
for i in $(seq 150); do
    for w in $(xdotool search --onlyvisible --pid "$qt_pid" 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && tooltip=$w
    done
    [ -n "$tooltip" ] && break
    # A tooltip comes after the pointer has rested; a small move starts
    # the wait again where the first one was missed.
    [ $((i % 20)) -eq 0 ] && xdotool mousemove_relative 1 0
    sleep 0.1
done
[ -n "$tooltip" ] || fail "no tooltip over the cut note's row"
read -r _ _ tw _ <<<"$(geometry "$tooltip")"
[ "$tw" -gt $((gw / 2)) ] || fail "the tooltip (${tw} wide) cannot hold the whole note"

xdotool key ctrl+q
wait_dialog "" "the save question"
xdotool key Return
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] || fail "exit code $(cat "$exit_file")"
stop_x

# ---- a row changed under its note dialog -------------------------------------
# A note typed on 9:00A and not saved, the note dialog open on 8:00A, and
# an import of both hours: the reload's notice names the 9:00A conflict,
# and the note dialog, accepted over the imported 8:00A note, says so when
# it closes. The save keeps both typed notes and the imported ones in the
# conflict record.
start_x 1024x768
start_qt dialog
log_on_qt gina
xdotool key Down Return
wait_dialog "" "the 9:00A note dialog"
xdotool type --delay 10 "Typed at nine"
xdotool key Return
wait_main "the 9:00A note dialog"
xdotool key Up Return
wait_dialog "" "the 8:00A note dialog"
note=$dialog
today=$(date +%Y%m%d)
{
    printf 'BEGIN:VCALENDAR\r\n'
    for hour in 08 09; do
        printf 'BEGIN:VEVENT\r\nDTSTART:%sT%s0000\r\nSUMMARY:Imported at %s\r\nEND:VEVENT\r\n' \
            "$today" "$hour" "$hour"
    done
    printf 'END:VCALENDAR\r\n'
} >"$base/in.ics"
(cd "$folder" && echo pw | "$admin" import gina "$base/in.ics" --from "$(date +%m/%d/%y)" \
    --to "$(date +%m/%d/%y)" >/dev/null 2>&1) || fail "the import beside the planner"
wait_dialog "$note" "the reload's notice"
xdotool key Return
xdotool windowactivate --sync "$note" 2>/dev/null
wait_until "the 8:00A note dialog did not get the focus back" test "$(active)" = "$note"
xdotool type --delay 10 "Typed at eight"
xdotool key Return
wait_dialog "$note" "the note dialog's notice of its changed row"
xdotool key Return
wait_main "the note dialog's notice"
xdotool key ctrl+s
wait_until "the save kept nothing in the conflict record" test -s "$folder/gina/conflicts.rec"
notes=$(cd "$folder" && echo pw | "$admin" export gina --format text 2>/dev/null)
for note_text in "08:00  Typed at eight" "09:00  Typed at nine"; do
    grep -q "$note_text" <<<"$notes" || fail "the day lacks $note_text: $notes"
done
(cd "$folder" && "$admin" check >/dev/null) || fail "check refused the conflict record"
xdotool key ctrl+q
wait_exit "$exit_file"
[ "$(cat "$exit_file")" = 0 ] || fail "exit code $(cat "$exit_file")"
stop_x

# ---- a 1280 x 800 screen at twice the scale -----------------------------------
start_x 1280x800
start_qt scaled QT_SCALE_FACTOR=2
log_on_qt fred
page_whole "QT_SCALE_FACTOR=2"
on_screen "QT_SCALE_FACTOR=2" 1280 800
xdotool key ctrl+q
wait_exit "$exit_file"
stop_x
echo "PASS"
