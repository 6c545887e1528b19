#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# usage: package_test.sh BUILD_DIR CPACK
# Builds the Debian package of the build in BUILD_DIR with CPack, lints it
# and installs it into a scratch root: the package declares the libraries
# it needs, lintian finds no error (its warnings are shown), apt accepts it
# for installing (simulated), and the planner unpacked from it starts from
# its launcher and finds its help.
set -u

build=$1
cpack=$2
work=$(mktemp -d)
fail=0
problem() {
    echo "package_test: $*" >&2
    fail=1
}
tmux_program=$(command -v tmux || echo tmux)
. "$(dirname "$0")/tmux_lib.sh"
. "$(dirname "$0")/terminal_help.sh"
. "$(dirname "$0")/deb_lib.sh"
trap 'end_server; rm -rf "$work"' EXIT

deb=$(deb_build "$build" "$cpack" "$work/out") || exit 1
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libqt6widgets6 libqt6gui6 libsodium23 libncursesw6; do
    echo "$depends" | grep -q "$library" || problem "the package does not depend on $library"
done

# Errors fail the test; warnings are listed for the release notes.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
grep -E '^[EW]: ' "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && problem "lintian reports errors"
# The window backend is a module of the program's own, no library that
# needs ldconfig.
grep -q 'maintscript-calls-ldconfig' "$work/lintian.log" && problem "the package calls ldconfig"

# apt would install it with what the system has (nothing is changed).
if command -v apt-get >/dev/null; then
    apt-get install --simulate -o Debug::NoLocking=1 "$deb" >"$work/apt.log" 2>&1
    grep -q '^Inst vorlix ' "$work/apt.log" || { cat "$work/apt.log"; problem "apt would not install it"; }
fi

root="$work/root"
dpkg-deb -x "$deb" "$root" || problem "the package does not unpack"
for file in usr/bin/vorlix usr/bin/vorlix-admin usr/bin/vorlix-launch \
    usr/share/vorlix/VORLIX.HLP usr/share/doc/vorlix/copyright usr/share/doc/vorlix/changelog.gz \
    usr/share/icons/hicolor/scalable/apps/net.vorlix.ToDo.svg \
    usr/lib/systemd/user/vorlix-sync@.service usr/lib/systemd/user/vorlix-sync@.timer \
    usr/lib/systemd/user/vorlix-remind@.service; do
    [ -f "$root/$file" ] || problem "the package has no $file"
done

# The metadata is clean for the validators of the distribution, names its
# developer to an AppStream of before <developer> (Debian 12's 0.16) too,
# and every description tells of the sync, the reminders and the keyring.
app=net.vorlix.ToDo
metainfo=$root/usr/share/metainfo/$app.metainfo.xml
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; problem "appstreamcli validate --pedantic refuses the metadata"; }
desktop-file-validate "$root/usr/share/applications/$app.desktop" || problem "desktop entry refused"
grep -q '<developer_name>[^<]' "$metainfo" || problem "the metadata has no developer_name"
description=$(dpkg-deb -f "$deb" Description)
changelog=$(zcat "$root/usr/share/doc/vorlix/changelog.gz")
for text in description metainfo changelog; do
    case $text in
        metainfo) words=$(sed -n '/<description>/,/<\/description>/p' "$metainfo" | head -30) ;;
        *) words=${!text} ;;
    esac
    for word in CalDAV reminders keyring; do
        grep -q "$word" <<<"$words" || problem "the package's $text does not name $word"
    done
done

# The launcher makes a planner folder and starts the planner in it, which
# opens its help from the unpacked tree.
if command -v tmux >/dev/null; then
    mkdir "$work/home"
    terminal_help_shown "$work/home" \
        "XDG_DATA_HOME='$work/home' '$root/usr/bin/vorlix-launch'" ||
        problem "the unpacked planner shows no help"
    [ -f "$work/home/vorlix/vorlix.str" ] || problem "the unpacked launcher made no planner folder"
fi

exit $fail
