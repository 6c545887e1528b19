#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layers as the built objects show them: the library of pages uses
# nothing of the planner or the window layer, and no object of
# vorlix-admin (its commands and its libraries) uses the planner's
# program-wide variables of the logged-on user and the page on display.
# The sync's decisions include nothing of the CalDAV client.
# Usage: layers_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
failed=0

defined() { nm --defined-only -g "$@" 2>/dev/null | awk 'NF == 3 { print $3 }' | sort -u; }
undefined() { nm --undefined-only -g "$@" 2>/dev/null | awk '{ print $NF }' | sort -u; }

pages=$build/storage/pages/libvorlix_pages.a
[ -f "$pages" ] || { echo "no $pages"; exit 1; }

# What the library needs from outside itself may come from the system
# only, never from a library of the planner or the window layer.
planner=$(defined "$build"/state/*.a "$build"/calendar/*.a "$build"/daypage/*.a \
          "$build"/storage/libvorlix_storage.a "$build"/pm/*/*.a "$build"/pm/*.a)
outside=$(comm -23 <(undefined "$pages") <(defined "$pages"))
used=$(comm -12 <(echo "$outside") <(echo "$planner"))
if [ -n "$used" ]; then
    echo "the library of pages uses the planner's or the window layer's:"
    echo "$used"
    failed=1
fi

# The page globals and the logged-on user, read or written by the tool.
globals='^(UserID|Password|FileName|Changed|ltime|DataLine|pos|ptlarray|savptl|UndoLine|UndoSlot|UserFileState)$'
objects=$(find "$build/tools" -name '*.o')
[ -n "$objects" ] || { echo "no objects of the tool"; exit 1; }
for object in $objects; do
    hits=$(undefined "$object" | grep -E "$globals")
    if [ -n "$hits" ]; then
        echo "${object#"$build"/} uses the planner's $(echo $hits)"
        failed=1
    fi
done
# The decisions, and every header they include of the tool's own.
seen=""
check_includes() {
    local file=$1 included
    case " $seen " in *" $file "*) return ;; esac
    seen="$seen $file"
    for included in $(sed -n 's/^#include "\(tools\/[^"]*\)"/\1/p' "$source/$file"); do
        case $included in
        tools/caldav/caldav.h | tools/caldav/dav*)
            echo "$file includes the CalDAV client's $included"
            failed=1 ;;
        *) check_includes "$included" ;;
        esac
    done
}
check_includes tools/caldav/syncplan.cpp

[ $failed -eq 0 ] && echo "the layers hold"
exit $failed
