#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The user services as installed pass systemd's own check: the tree is
# installed into a scratch root, and an instance of each template (for the
# user ID anna) is verified by systemd-analyze, with the program and the
# manual page the units name looked up inside that root.
#
# usage: units_test.sh BUILD-DIR INSTALL-PREFIX
set -u

build=$1
prefix=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorlix-units.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

root="$scratch/root"
DESTDIR="$root" cmake --install "$build" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; fail "install"; }
units="$root$prefix/lib/systemd/user"
for unit in vorlix-sync@.service vorlix-sync@.timer vorlix-remind@.service; do
    [ -f "$units/$unit" ] || fail "$unit not installed"
done
grep -q '^\[Install\]' "$units/vorlix-sync@.service" && fail "the sync service enables itself"

# Instances of the templates, pointing at the program inside the root.
mkdir -p "$scratch/check" "$scratch/run"
chmod 700 "$scratch/run"
for unit in vorlix-sync@.service vorlix-sync@.timer vorlix-remind@.service; do
    sed "s|^ExecStart=vorlix-admin |ExecStart=$root$prefix/bin/vorlix-admin |" "$units/$unit" \
        >"$scratch/check/${unit/@/@anna}"
done
cd "$scratch/check" || exit 1
XDG_RUNTIME_DIR="$scratch/run" MANPATH="$root$prefix/share/man" \
    systemd-analyze --user verify vorlix-sync@anna.service vorlix-sync@anna.timer \
    vorlix-remind@anna.service >"$scratch/verify.log" 2>&1 ||
    { cat "$scratch/verify.log"; fail "systemd-analyze verify"; }
[ -s "$scratch/verify.log" ] && { cat "$scratch/verify.log"; fail "systemd-analyze had remarks"; }
grep -q "^OnUnitActiveSec=15min" vorlix-sync@anna.timer || fail "the timer is not every 15 minutes"
echo "PASS"
