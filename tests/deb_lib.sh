# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests of the Debian package: deb_build BUILD-DIR CPACK
# FOLDER makes the package of the build in BUILD-DIR with CPack in FOLDER
# and prints its path; it shows CPack's output and fails when no package
# comes of it.
deb_build() {
    mkdir -p "$3" || return 1
    "$2" --config "$1/CPackConfig.cmake" -G DEB -B "$3" >"$3/cpack.log" 2>&1 ||
        { cat "$3/cpack.log" >&2; echo "cpack failed" >&2; return 1; }
    local deb
    deb=$(ls "$3"/vorlix_*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || { echo "cpack made no package" >&2; return 1; }
    echo "$deb"
}
