#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The planner's window as a screen reader reads it: a real X server (Xvfb)
# with a window manager, a D-Bus session with the AT-SPI bus, the planner
# with Qt's AT-SPI bridge, Orca, and accessibility_test.py reading the
# planner's tree, its events and what Orca speaks while xdotool types as a
# user would.
#
# usage: accessibility_test.sh VORLIX VORLIX-ADMIN AT-SPI-BUS-LAUNCHER ORCA
set -u

program=$1
admin=$2
bus_launcher=$3
orca=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xvfb_pid=

cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 300); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# Under AddressSanitizer: libxkbcommon-x11 hands strndup a buffer that is
# not terminated within its length, which strndup allows but the
# sanitizer's wrapper reads one byte past; the planner's own code is still
# checked.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strndup=0"

mkdir "$work/folder"
(cd "$work/folder" && "$admin" init) || { echo "FAIL: vorlix-admin init"; exit 1; }

# Everything of the session (window manager, bus launcher, planner) ends
# with it: dbus-run-session runs the script below and ends the bus after.
dbus-run-session -- bash -c '
    set -u
    # The window manager gives the focus to windows that map after it has
    # started: the planner starts once openbox has run its startup command.
    openbox --startup "touch $1/wm-started" >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 300); do
        [ -e "$1/wm-started" ] && break
        sleep 0.1
    done
    [ -e "$1/wm-started" ] || { echo "FAIL: openbox did not start"; exit 1; }
    # The accessibility bus must be there before the planner starts, which
    # asks for it once, at its start.
    "$4" --launch-immediately >/dev/null 2>&1 &
    bus=$!
    for _ in $(seq 300); do
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
        sleep 0.1
    done
    # The test starts Orca, then the planner in its folder, and ends both.
    /usr/bin/python3 "$3" "$2" "$1" "$5"
    result=$?
    kill "$bus" "$wm" 2>/dev/null
    exit $result
' accessibility "$work" "$program" "$here/accessibility_test.py" "$bus_launcher" "$orca"
result=$?
if [ $result -ne 0 ]; then
    echo "---- planner output ----"; cat "$work/planner.log"
    echo "---- what Orca spoke ----"; grep -a "SPEECH OUTPUT" "$work/orca.log"
fi
exit $result
