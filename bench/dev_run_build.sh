#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ./dev run's way from a fresh clone to a planner ready to start, against
# the whole build that it took before, measured in the same run: two fresh
# clones of the committed tree, one built whole as before, one through
# ./dev install (the two programs, their Qt module, icons and manual
# pages, installed into a scratch home). The packages must be installed
# already; the start of the planner after it is the same for both. Fails
# unless ./dev's way takes at most half the time of the whole build.
#
# usage: bench/dev_run_build.sh   (CMAKE_BUILD_PARALLEL_LEVEL as you like)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >"$scratch/log" 2>&1 || { cat "$scratch/log"; exit 1; }
    end=$(date +%s.%N)
    awk "BEGIN { print $end - $start }"
}

git clone -q --no-local "$src" "$scratch/whole"
git clone -q --no-local "$src" "$scratch/programs"
mkdir "$scratch/home"
whole=$(seconds sh -c "cmake -S '$scratch/whole' -B '$scratch/whole/build' -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF &&
    cmake --build '$scratch/whole/build'")
programs=$(seconds env -u XDG_DATA_HOME -u XDG_RUNTIME_DIR HOME="$scratch/home" \
    "$scratch/programs/dev" install)
awk -v whole="$whole" -v programs="$programs" 'BEGIN {
    ratio = programs / whole
    printf "whole build %.1f s, ./dev install %.1f s: %.2f of it (at most 0.50)\n", whole, programs, ratio
    exit ratio <= 0.5 ? 0 : 1
}'
