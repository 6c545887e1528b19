#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build in BUILD_DIR into a temporary prefix and checks the
# tree: every file in its place, the desktop entry and the AppStream
# metadata accepted by their validators, icons of the right sizes, the
# installed planner finding its help there and after the tree has moved,
# and a launcher that makes a private planner folder with an empty user
# list.
set -eu

build=$1
root=$(mktemp -d)
fail=0
problem() {
    echo "install_test: $*" >&2
    fail=1
}

tmux_program=$(command -v tmux || echo tmux)
. "$(dirname "$0")/tmux_lib.sh"
. "$(dirname "$0")/terminal_help.sh"
trap 'end_server; rm -rf "$root"' EXIT

# The installed planner, in a planner folder of its own, finds its help.
help_found() {
    folder="$root/planner-$(basename "$1")"
    mkdir -p "$folder"
    (cd "$folder" && "$1/bin/vorlix-admin" init) || return 1
    terminal_help_shown "$folder" "'$1/bin/vorlix'"
}

# The user units of a prefix like this one go to the data home.
XDG_DATA_HOME="$root/data-home" cmake --install "$build" --prefix "$root/first" >/dev/null
if command -v tmux >/dev/null; then
    help_found "$root/first" || problem "F1 shows no help in the installed tree"
    mv "$root/first" "$root/moved"
    help_found "$root/moved" || problem "F1 shows no help once the tree has moved"
else
    mv "$root/first" "$root/moved"
fi
prefix="$root/moved"

# The moved planner opens its window backend from the tree: it runs until
# it is stopped rather than ending with a message that it has none.
mkdir -p "$root/windowed"
(cd "$root/windowed" && "$prefix/bin/vorlix-admin" init) || problem "no planner folder to start in"
code=0
(cd "$root/windowed" && QT_QPA_PLATFORM=offscreen timeout 5 "$prefix/bin/vorlix" </dev/null \
    >/dev/null 2>"$root/windowed.err") || code=$?
[ $code = 124 ] || problem "the moved planner ended with $code: $(cat "$root/windowed.err")"
[ -n "$(find "$prefix" -name pm_qt.so -path '*/lib/*')" ] || problem "no lib/.../pm_qt.so"

app=net.vorlix.ToDo
for file in bin/vorlix bin/vorlix-admin bin/vorlix-launch share/vorlix/VORLIX.HLP \
    share/applications/$app.desktop share/metainfo/$app.metainfo.xml \
    share/icons/hicolor/32x32/apps/$app.png share/icons/hicolor/128x128/apps/$app.png \
    share/icons/hicolor/scalable/apps/$app.svg \
    share/man/man1/vorlix.1.gz share/man/man1/vorlix-launch.1.gz share/man/man1/vorlix-admin.1.gz \
    share/doc/vorlix/copyright share/doc/vorlix/changelog.gz \
    share/bash-completion/completions/vorlix-admin; do
    [ -f "$prefix/$file" ] || problem "missing $file"
done
# The reminders start only when the user asks for them.
[ -z "$(find "$prefix" -path '*autostart*')" ] || problem "an autostart entry is installed"
for program in vorlix vorlix-admin vorlix-launch; do
    [ -x "$prefix/bin/$program" ] || problem "bin/$program is not executable"
done

desktop-file-validate "$prefix/share/applications/$app.desktop" || problem "desktop entry refused"
grep -qx 'Exec=vorlix-launch' "$prefix/share/applications/$app.desktop" ||
    problem "the desktop entry does not run the launcher"
appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml" >/dev/null ||
    problem "AppStream metadata refused"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in 32 128; do
    png="$prefix/share/icons/hicolor/${size}x$size/apps/$app.png"
    [ -f "$png" ] || continue
    signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
    dims=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
    [ "$signature" = 89504e470d0a1a0a ] || problem "icon $size is no PNG"
    [ "$dims" = "0 0 0 $size 0 0 0 $size" ] || problem "icon $size is $dims"
done

# The scalable icon is an SVG image that renders.
rsvg-convert --width 64 --height 64 "$prefix/share/icons/hicolor/scalable/apps/$app.svg" >/dev/null ||
    problem "the scalable icon does not render"

for page in vorlix vorlix-launch vorlix-admin; do
    warnings=$(gzip -dc "$prefix/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || problem "manual page $page: $warnings"
done

# The completion, as bash calls it, in a planner folder with two users.
completes() {
    (cd "$prefix/completion" && PATH="$prefix/bin:$PATH" bash -c '
        . "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vorlix_admin
        printf "%s\n" "${COMPREPLY[*]}"' sh "$prefix/share/bash-completion/completions/vorlix-admin" "$@")
}
if [ -x "$build/tests/make_planner_folder" ]; then
    mkdir "$prefix/completion"
    (cd "$prefix/completion" && "$build/tests/make_planner_folder") || problem "no planner folder"
    touch "$prefix/completion/in.ics" "$prefix/completion/notes.txt"
    check_completion() {
        expected=$1
        shift
        got=$(completes "$@" | tr ' ' '\n' | sort | paste -sd ' ')
        [ "$got" = "$expected" ] || problem "completion of '$*': '$got', not '$expected'"
    }
    check_completion "passwd" vorlix-admin pa
    check_completion "search" vorlix-admin se
    check_completion "anna" vorlix-admin agenda a
    check_completion "anna bert" vorlix-admin remove ""
    check_completion "--days" vorlix-admin agenda anna --d
    check_completion "--delete-notes" vorlix-admin remove bert --
    check_completion "text" vorlix-admin export anna --format t
    check_completion "" vorlix-admin search anna ""
    check_completion "anna bert" vorlix-admin export --from 1/1/96 ""
    check_completion "anna bert in.ics" vorlix-admin import anna ""
    check_completion "remind remove" vorlix-admin rem
    check_completion "--before" vorlix-admin remind anna --
    check_completion "" vorlix-admin remind --before 5 anna ""
    check_completion "login logout" vorlix-admin log
    check_completion "anna" vorlix-admin login a
    check_completion "anna bert" vorlix-admin logout ""
    check_completion "notes.txt" vorlix-admin sync anna http://h/ --netrc no
    # After --folder DIR: a folder, then the commands, the IDs of that folder.
    mkdir "$prefix/elsewhere-completion"
    check_completion "../completion" vorlix-admin --folder ../comp
    check_completion "search" vorlix-admin --folder ../elsewhere-completion se
    check_completion "anna" vorlix-admin --folder . agenda a
    check_completion "" vorlix-admin --folder ../elsewhere-completion agenda a

    # Every command and every option of the tool's own tables, in the
    # completion and, line for line, in the manual page's synopsis.
    synopsis=$("$prefix/bin/vorlix-admin" --synopsis)
    [ -n "$synopsis" ] || problem "vorlix-admin --synopsis shows nothing"
    manual=$(gzip -dc "$prefix/share/man/man1/vorlix-admin.1.gz" | groff -man -Tascii -P-cbou -rLL=300n 2>/dev/null |
        sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' | sed 's/^ *//')
    commands=""
    while read -r line; do
        command=${line%% *}
        commands="$commands $command"
        options=$(printf '%s\n' "$line" | grep -o -- '\[--[a-z-]*' | tr -d '[' | sort | paste -sd ' ')
        check_completion "$options" vorlix-admin "$command" --
        printf '%s\n' "$manual" | grep -qxF -- "vorlix-admin $line" ||
            problem "the manual page's synopsis has no line 'vorlix-admin $line'"
    done <<<"$synopsis"
    check_completion "$(printf '%s\n' --folder --help --synopsis --version $commands | sort | paste -sd ' ')" \
        vorlix-admin ""
fi

# The launcher, with a stand-in for the windowed planner that records the
# folder it was started in.
cat >"$prefix/bin/vorlix" <<'STUB'
#!/bin/sh
pwd >"$VORLIX_STARTED_IN"
STUB
chmod +x "$prefix/bin/vorlix"
data="$prefix/data"
VORLIX_STARTED_IN="$prefix/started" XDG_DATA_HOME="$data" "$prefix/bin/vorlix-launch" ||
    problem "the launcher failed"
folder="$data/vorlix"
[ "$(cat "$prefix/started" 2>/dev/null)" = "$folder" ] || problem "the planner did not start in $folder"
[ "$(stat -c %a "$folder")" = 700 ] || problem "the planner folder has mode $(stat -c %a "$folder")"
[ "$(stat -c %s "$folder/vorlix.str" 2>/dev/null)" = 160 ] || problem "no empty startup file"
[ "$(ls -A "$folder")" = vorlix.str ] || problem "the launcher put more than the startup file there"
# A second start keeps the user list and puts the folder's mode right.
printf 'registered' >"$folder/vorlix.str"
chmod 755 "$folder"
VORLIX_STARTED_IN="$prefix/started" XDG_DATA_HOME="$data" "$prefix/bin/vorlix-launch" ||
    problem "the second start failed"
[ "$(cat "$folder/vorlix.str")" = registered ] || problem "the launcher replaced the startup file"
[ "$(stat -c %a "$folder")" = 700 ] || problem "the second start left mode $(stat -c %a "$folder")"
# Without XDG_DATA_HOME, or with a value that is no absolute path, which
# is ignored, the folder is under the home folder, wherever the launcher
# is started.
mkdir -p "$prefix/elsewhere"
for value in unset "" relative/data ./data "~/data"; do
    rm -rf "$prefix/home" "$prefix/elsewhere"/*
    if [ "$value" = unset ]; then
        set -- env -u XDG_DATA_HOME
    else
        set -- env XDG_DATA_HOME="$value"
    fi
    (cd "$prefix/elsewhere" && VORLIX_STARTED_IN="$prefix/started" HOME="$prefix/home" \
        "$@" "$prefix/bin/vorlix-launch") || problem "the start with XDG_DATA_HOME $value failed"
    [ "$(cat "$prefix/started" 2>/dev/null)" = "$prefix/home/.local/share/vorlix" ] ||
        problem "with XDG_DATA_HOME $value the planner started in $(cat "$prefix/started")"
    [ -z "$(ls -A "$prefix/elsewhere")" ] ||
        problem "with XDG_DATA_HOME $value the launcher wrote into the working folder"
done

exit $fail
