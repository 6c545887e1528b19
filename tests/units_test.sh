#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The user services exactly as installed, under two prefixes of a user's
# own in the build tree and under the Debian package's /usr: the user
# manager finds them where they are installed, they name the installed
# vorlix-admin, and an instance of each template (for the user ID anna)
# passes systemd's check, the manual page it names included. Each case has
# a home, a data home and a runtime folder of its own; the package is seen
# in /usr as if it were installed, through an overlay in a mount namespace
# of the test's own.
#
# usage: units_test.sh BUILD-DIR CPACK
set -u

build=$(cd "$1" && pwd) || exit 1
cpack=$2
. "$(dirname "$0")/deb_lib.sh"
scratch=$(mktemp -d "$build/units-test.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

units=(vorlix-sync@.service vorlix-sync@.timer vorlix-remind@.service)
# The sync service lets a sync run a little longer than the time of its
# budget, after which the sync ends by itself.
budget_minutes=$(sed -n 's/^#define SYNC_BUDGET_MINUTES \([0-9]*\)$/\1/p' \
    "$(dirname "$0")/../tools/caldav/syncbudget.h")
[ -n "$budget_minutes" ] || fail "no time in the budget of a sync"
instances=(vorlix-sync@anna.service vorlix-sync@anna.timer vorlix-remind@anna.service)
mkdir -m 700 "$scratch/run"
cd "$scratch" || exit 1

# as_user HOME DATA-HOME BIN: the environment of a session of HOME, with
# XDG_DATA_HOME set to DATA-HOME or, when that is empty, left to its
# default, and the programs of BIN first in its PATH (where man looks for
# their pages too), as the command prefix `user`.
as_user() {
    mkdir -p "$1"
    user=(env -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS -u XDG_DATA_HOME -u XDG_DATA_DIRS
        HOME="$1" XDG_RUNTIME_DIR="$scratch/run" ${2:+"XDG_DATA_HOME=$2"} PATH="$3:$PATH")
}

# verify [VIEW...]: systemd's check of the instances, by their names, as
# the user manager of `user` finds them (through VIEW).
verify() {
    "$@" "${user[@]}" systemd-analyze --user verify "${instances[@]}" >verify.log 2>&1
}

# installed_units ROOT DIR [VIEW...]: the units are in ROOT/DIR, the user
# manager finds them in DIR and they pass its check with no remark.
installed_units() {
    local root=$1 dir=$2 unit
    shift 2
    for unit in "${units[@]}"; do
        [ -f "$root$dir/$unit" ] || fail "$unit is not in $dir"
    done
    grep -q '^\[Install\]' "$root$dir/vorlix-sync@.service" && fail "the sync service enables itself"
    # The tool finds the planner folder of the user manager's data home.
    grep -l '^WorkingDirectory=' "$root$dir/"*.service && fail "a service fixes its folder"
    grep -q '^OnUnitActiveSec=15min' "$root$dir/vorlix-sync@.timer" ||
        fail "the timer is not every 15 minutes"
    grep -qx "TimeoutStartSec=$((budget_minutes + 2))min" "$root$dir/vorlix-sync@.service" ||
        fail "the sync service's time is not a little above the budget's $budget_minutes minutes"
    "$@" "${user[@]}" systemd-analyze --user unit-files >paths.log 2>&1 ||
        { cat paths.log; fail "systemd-analyze unit-files"; }
    for unit in "${units[@]}"; do
        grep -qxF "ids: $unit → $dir/$unit" paths.log ||
            fail "the user manager does not find $unit in $dir"
    done
    verify "$@" || { cat verify.log; fail "systemd-analyze verify under $dir"; }
    [ -s verify.log ] && { cat verify.log; fail "systemd-analyze had remarks under $dir"; }
}

# A user's prefixes: ~/.local with the data home left to its default, and
# a folder whose name systemd would split at its blanks and expand at its
# "%h" unless it is quoted and escaped, with a data home set. Their units
# go to the data home, where the user manager looks, and name the program
# by its path: without the program the check finds it missing.
while IFS='|' read -r name prefix data; do
    as_user "$scratch/$name" "$data" "$prefix/bin"
    "${user[@]}" cmake --install "$build" --prefix "$prefix" >install.log 2>&1 ||
        { cat install.log; fail "install under $prefix"; }
    [ -e "$prefix/lib/systemd" ] && fail "units under $prefix/lib, where the user manager does not look"
    installed_units "" "${data:-$scratch/$name/.local/share}/systemd/user"
    admin=$prefix/bin/vorlix-admin
    mv "$admin" admin.away || exit 1
    verify && fail "the units pass without $admin"
    grep -qF "Command $admin is not executable" verify.log ||
        { cat verify.log; fail "the units do not name $admin"; }
    mv admin.away "$admin" || exit 1
done <<EOF
anna|$scratch/anna/.local|
bob|$scratch/to do 100%home \$HOME|$scratch/bob-data
EOF

# The package's units, in /usr/lib/systemd/user, name /usr/bin/vorlix-admin.
deb=$(deb_build "$build" "$cpack" "$scratch/deb") || fail "no package"
dpkg-deb -x "$deb" package || fail "the package does not unpack"
for command in sync remind; do
    grep -qx "ExecStart=/usr/bin/vorlix-admin $command %i" \
        "package/usr/lib/systemd/user/vorlix-$command@.service" ||
        fail "the package's $command service does not run /usr/bin/vorlix-admin"
done
# shellcheck disable=SC2016 # expanded by the shell in the namespace
in_package=(unshare --user --map-root-user --mount sh -c
    'mount -t overlay overlay -o "lowerdir=$1/usr:/usr" /usr && shift && exec "$@"'
    sh "$scratch/package")
as_user "$scratch/package-user" "" /usr/bin
installed_units "$scratch/package" /usr/lib/systemd/user "${in_package[@]}"
echo "PASS"
