#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ./dev's install for the person running it, into a home of its own: with
# only that home's programs and the system's on PATH, both programs, their
# manual pages, the completion and the user units are found; the tool
# works from another folder on the planner folder of that home; without a
# terminal and a display ./dev run says what it needs; ./dev uninstall
# leaves nothing but the planner folder, which holds the user's notes.
#
# usage: dev_install_test.sh SOURCE-DIR BUILD-DIR
set -u

source=$1
build=$(cd "$2" && pwd) || exit 1
scratch=$(mktemp -d "$build/dev-install-test.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

home=$scratch/home
mkdir -p "$home" "$scratch/elsewhere" && mkdir -m 700 "$scratch/run" && cd "$scratch" || exit 1
user=(env -i HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" XDG_RUNTIME_DIR="$scratch/run"
    LANG=C.UTF-8 VORLIX_BUILD_DIR="$build")

"${user[@]}" "$source/dev" install >install.log 2>&1 || { cat install.log; fail "./dev install"; }
cd "$scratch/elsewhere" || exit 1

for program in vorlix vorlix-admin; do
    [ "$("${user[@]}" sh -c 'command -v "$1"' sh $program)" = "$home/.local/bin/$program" ] ||
        fail "$program is not found on PATH"
    version=$("${user[@]}" $program --version) || fail "$program --version"
    [[ $version =~ ^$program\ [0-9]+\.[0-9]+ ]] || fail "$program --version says '$version'"
    page=$("${user[@]}" man -w $program 2>&1) || fail "no manual page of $program: $page"
    [[ $page == "$home/.local/share/man/"* ]] || fail "the manual page of $program is $page"
done
completion=$home/.local/share/bash-completion/completions/vorlix-admin
[ -f "$completion" ] || fail "no completion where bash-completion looks"
loader=/usr/share/bash-completion/bash_completion
if [ -f "$loader" ]; then
    # shellcheck disable=SC2016 # expanded by the inner shell
    "${user[@]}" bash -c '. "$1" && _completion_loader vorlix-admin && complete -p vorlix-admin' \
        sh "$loader" >complete.log 2>&1 || { cat complete.log; fail "bash does not load the completion"; }
fi
"${user[@]}" systemd-analyze --user unit-files >units.log 2>&1 || { cat units.log; fail "unit-files"; }
for unit in vorlix-sync@.service vorlix-sync@.timer vorlix-remind@.service; do
    grep -qxF "ids: $unit → $home/.local/share/systemd/user/$unit" units.log ||
        fail "the user manager does not find $unit"
done

# The planner folder the launcher makes, and the tool on it from here.
folder=$home/.local/share/vorlix
mkdir -m 700 -p "$folder" && (cd "$folder" && "${user[@]}" vorlix-admin init) || fail "no planner folder"
"${user[@]}" vorlix-admin check >check.log 2>&1 || { cat check.log; fail "check from another folder"; }
out=$("${user[@]}" vorlix-admin users 2>&1) && [ -z "$out" ] || fail "users from another folder: $out"

# No terminal and no display: ./dev run says it needs one of them.
"${user[@]}" "$source/dev" run </dev/null >run.log 2>&1 && fail "./dev run ran without a terminal"
grep -q "needs a terminal or a graphical display" run.log || { cat run.log; fail "./dev run's message"; }

"${user[@]}" "$source/dev" uninstall >uninstall.log 2>&1 || { cat uninstall.log; fail "./dev uninstall"; }
left=$(cd "$home" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./.local ./.local/share ./.local/share/vorlix ./.local/share/vorlix/vorlix.str " ] ||
    fail "./dev uninstall left: $left"
echo "PASS"
