# SPDX-License-Identifier: GPL-3.0-or-later
# What the terminal test scripts share, sourced by them: tmux on a server
# of the script's own, the screen, and waits for what it shows, in UTF-8.
# The script sets tmux_program first; each start of a program may take a
# new server with next_server, as a new session right after kill-server
# can meet the old server as it goes. A script may define fail_details to
# add to a failure's report.

export LC_ALL=C.UTF-8
socket="vorlix-$(basename "$0" .sh)-$$"
round=0

tm() {
    "$tmux_program" -u -f /dev/null -L "$socket-$round" "$@"
}

# Ends the server of this round and removes its socket, which tmux leaves.
end_server() {
    tm kill-server 2>/dev/null || true
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket-$round"
}

next_server() {
    end_server
    round=$((round + 1))
}

trap end_server EXIT

fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    tm capture-pane -p 2>/dev/null
    if declare -F fail_details >/dev/null; then
        fail_details
    fi
    exit 1
}

screen() {
    tm capture-pane -p
}

# Waits up to thirty seconds, which a sanitizer build on a busy machine
# may take, until the screen (plain, or with its attributes for "-e") has
# a line matching the extended regular expression; fails when it never
# does.
shows() {
    local pattern=$1 flags=${2:-}
    for _ in $(seq 300); do
        if tm capture-pane -p $flags 2>/dev/null | grep -Eq -- "$pattern"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

wait_for() {
    shows "$@" || fail "the screen never showed /$1/"
}

# Waits up to thirty seconds until the command succeeds, else fails with
# the message.
wait_until() {
    local message=$1
    shift
    for _ in $(seq 300); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$message"
}

# The same until no line of the screen matches.
hides() {
    local pattern=$1
    for _ in $(seq 300); do
        if ! screen 2>/dev/null | grep -Eq -- "$pattern"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

wait_gone() {
    hides "$1" || fail "the screen kept showing /$1/"
}

# A new user's logon asks for the password a second time: closes that
# notice and types PW again, with Enter.
type_password_again() {
    wait_for "again!"
    tm send-keys Enter
    wait_gone "again!"
    tm send-keys -l "$1"
    tm send-keys Enter
}
