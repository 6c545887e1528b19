#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The planner's window on a Wayland desktop, through Qt's own Wayland
# plugin, under a headless sway driven by wtype: every window carries the
# desktop entry's name as its app_id and a title of its own, and a
# compositor that dies with a changed page on the screen leaves that page
# saved. sway refuses to run as root, so as root the session runs as a
# throwaway user that the test makes and removes.
#
# usage: wayland_test.sh VORLIX VORLIX-ADMIN PM_QT_MODULE HELP_LIBRARY
set -u

for tool in sway swaymsg wtype python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

entry="$(dirname "$0")/../packaging/net.vorlix.ToDo.desktop"
app_id=$(sed -n 's/^StartupWMClass=//p' "$entry")
work=$(mktemp -d /tmp/vorlix-wayland.XXXXXX)
user=""
cleanup() {
    [ -n "$user" ] && pkill -KILL -u "$user" 2>/dev/null
    [ -n "$user" ] && userdel "$user" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in sway vorlix; do
        [ -f "$work/$log.log" ] && { echo "---- $log ----"; tail -n 20 "$work/$log.log"; }
    done
    exit 1
}

# The programs, in a folder the session's user can read.
mkdir -p "$work/bin" "$work/run"
cp "$1" "$2" "$3" "$4" "$work/bin/" || fail "the programs were not copied"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
    user="vorlixwl$$"
    useradd --no-create-home --home-dir "$work" "$user" || fail "no throwaway user"
    chown -R "$user" "$work"
    run_as=(runuser -u "$user" --)
fi
chmod 755 "$work"

cat >"$work/session.sh" <<'SESSION'
#!/bin/bash
# The session itself, as the user that runs sway.
set -u
work=$1 app_id=$2
export XDG_RUNTIME_DIR="$work/xdg" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
printf 'output HEADLESS-1 resolution 1024x768\n' >"$work/sway.conf"
sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 300); do
    ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock >/dev/null 2>&1 && ls "$XDG_RUNTIME_DIR"/wayland-? \
        >/dev/null 2>&1 && break
    sleep 0.1
done
WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-? | head -n 1)")
SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -n 1)
export WAYLAND_DISPLAY SWAYSOCK

# "COUNT:FOCUSED:EVERY" of the windows: how many, the focused one's title,
# and each one's app_id and title.
windows() {
    swaymsg -t get_tree 2>/dev/null | python3 -c '
import json, sys
found, focused = [], ""
def walk(node):
    global focused
    if node.get("app_id") is not None:
        found.append("%s=%s" % (node["app_id"], node.get("name")))
        if node.get("focused"):
            focused = node.get("name")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))
print("%d:%s:%s" % (len(found), focused, ",".join(found)))'
}
# Waits until the windows are COUNT with the focused one titled TITLE.
wait_windows() {
    for _ in $(seq 300); do
        case "$(windows)" in "$1:$2:"*) return 0 ;; esac
        sleep 0.1
    done
    echo "FAIL: never $1 windows with \"$2\" focused: $(windows)"
    exit 1
}
# One key sequence, as one call: a new call of wtype may lose its first
# key while the client takes its keymap, so a lone Shift goes first, with
# a pause after it.
keys() {
    wtype -k Shift_L -s 150 "$@"
}

cd "$work/run" && "$work/bin/vorlix-admin" init >/dev/null || exit 1
cp "$work/bin/VORLIX.HLP" .
(env -u DISPLAY QT_QPA_PLATFORM=wayland "$work/bin/vorlix" >"$work/vorlix.log" 2>&1
 echo $? >"$work/exit.code") &

wait_windows 2 "Vorlix to Do – Log On"
titles=$(windows)
for window in "$app_id=Vorlix to Do" "$app_id=Vorlix to Do – Log On"; do
    [[ ",${titles#*:*:}," == *",$window,"* ]] || { echo "FAIL: no window $window: $titles"; exit 1; }
done
keys ann -k Tab pw -k Return
wait_windows 2 "Vorlix to Do"
keys -k Return
wait_windows 2 "Vorlix to Do – Log On"
keys pw -k Return
wait_windows 2 "Vorlix to Do"
keys -k Return
wait_windows 1 "Vorlix to Do"
keys -k Return
wait_windows 2 "Vorlix to Do – Note"
case "$(windows)" in *"$app_id=Vorlix to Do – Note"*) ;; *) echo "FAIL: $(windows)"; exit 1 ;; esac
keys Dentist -k Return
wait_windows 1 "Vorlix to Do"

# The compositor dies with the page changed.
kill -KILL "$sway_pid"
for _ in $(seq 300); do
    [ -s "$work/exit.code" ] && break
    sleep 0.1
done
[ "$(cat "$work/exit.code" 2>/dev/null)" = 1 ] ||
    { echo "FAIL: the planner ended with $(cat "$work/exit.code" 2>/dev/null)"; exit 1; }
notes=$(printf 'pw\n' | "$work/bin/vorlix-admin" export ann --format text)
echo "$notes" | grep -Eq "08:00  Dentist$" ||
    { echo "FAIL: the changed page was not saved: $notes"; exit 1; }
SESSION
chmod 755 "$work/session.sh"

"${run_as[@]}" "$work/session.sh" "$work" "$app_id" || fail "the session failed"
echo "PASS"
