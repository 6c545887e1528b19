# SPDX-License-Identifier: GPL-3.0-or-later
# What the tests of the planner's window under a real X server share, on
# top of planner_tmux.sh (for the folders, waits and failures): Xvfb on a
# display it picks itself, openbox, the planner started in a fresh folder,
# and the windows that have the keyboard's focus.
xvfb_pid=""
wm_pid=""
stop_display() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
cleanup_more=stop_display

# start_x [WIDTHxHEIGHT]: a screen of that size (1024x768 unless given).
start_x() {
    local fifo="$base/display.$$" size=${1:-1024x768}
    rm -f "$fifo"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" 2>/dev/null &
    xvfb_pid=$!
    read -r -t 20 number <"$fifo" || fail "Xvfb gave no display"
    rm -f "$fifo"
    export DISPLAY=":$number"
    # Windows mapped before the window manager runs get no focus: the
    # planner starts once openbox has run its startup command.
    rm -f "$base/wm-started"
    openbox --sm-disable --startup "touch '$base/wm-started'" >/dev/null 2>&1 &
    wm_pid=$!
    for _ in $(seq 300); do
        [ -e "$base/wm-started" ] && break
        sleep 0.1
    done
    [ -e "$base/wm-started" ] || fail "openbox did not start"
}

# The window that has the keyboard's focus, empty when none has.
active() {
    xdotool getactivewindow 2>/dev/null
}

# Waits until a window other than the planner's main window and $1 (a
# dialog just closed) has the focus: the next dialog, whose id goes to
# dialog.
wait_dialog() {
    for _ in $(seq 300); do
        dialog=$(active)
        [ -n "$dialog" ] && [ "$dialog" != "$window" ] && [ "$dialog" != "${1:-}" ] && return 0
        sleep 0.1
    done
    fail "$2: no dialog took the focus"
}

# Waits until the main window has the focus again: its dialog has closed.
wait_main() {
    for _ in $(seq 300); do
        [ "$(active)" = "$window" ] && return 0
        sleep 0.1
    done
    fail "$1: the main window did not get the focus back"
}

# A new user's logon asks for the password a second time: closes that
# notice (the dialog after $1, the logon dialog answered) and types pw
# into the logon dialog that comes back, whose id goes to dialog.
type_password_again_qt() {
    wait_dialog "$1" "$2: the notice asking again"
    local notice=$dialog
    xdotool key Return
    wait_dialog "$notice" "$2: the logon again"
    xdotool type --delay 20 pw
    xdotool key Return
}

stop_x() {
    kill "$wm_pid" "$xvfb_pid" 2>/dev/null
    wait "$wm_pid" "$xvfb_pid" 2>/dev/null
    wm_pid=""
    xvfb_pid=""
}

# start_qt NAME [VAR=VALUE...]: the window planner in a fresh folder, with
# those variables in its environment; its pid goes to qt_pid.
start_qt() {
    new_folder "qt-$1"
    # Under AddressSanitizer the X keyboard library's strndup of an X reply
    # that is not zero-terminated trips the strict string check; that check
    # is left out for the window program alone.
    local name=$1
    shift
    (cd "$folder" && env -u QT_QPA_PLATFORM ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0" \
        "$@" "$program" >"$base/qt-$name.log" 2>&1; echo $? >"$exit_file") &
    # A sanitizer build on a busy machine takes its time to show a window.
    window=""
    for _ in $(seq 300); do
        qt_pid=$(pgrep -x vorlix -P $!)
        window=$(xdotool search --onlyvisible --name '^Vorlix to Do$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && [ -n "$qt_pid" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window"
}

