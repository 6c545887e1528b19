# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests of installed trees: terminal_help_shown SOCKET DIR
# COMMAND starts COMMAND (an installed planner, or its launcher) in a tmux
# terminal of its own in DIR, without a display, cancels the logon, presses
# F1 and succeeds when the help window shows its title, which comes from
# the help library: the installed planner found its library.
#
# Each call starts a tmux server on a socket of its own (SOCKET and a
# number): a new server on the socket of one just killed may find it still
# going. terminal_help_cleanup ends the servers still running.
terminal_help_servers=0
terminal_help_sockets=""
terminal_help_cleanup() {
    for s in $terminal_help_sockets; do
        tmux -L "$s" kill-server 2>/dev/null || true
    done
    terminal_help_sockets=""
}

# Waits up to thirty seconds, which a sanitizer build on a busy machine may
# take, until the screen on socket $1 shows ($2 = 0) or no longer shows
# ($2 = 1) the fixed text $3.
terminal_help_wait() {
    for _ in $(seq 300); do
        tmux -L "$1" capture-pane -p 2>/dev/null | grep -qF -- "$3"
        [ $? -eq "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

terminal_help_shown() {
    terminal_help_servers=$((terminal_help_servers + 1))
    help_socket=$1-$terminal_help_servers
    dir=$2
    command=$3
    terminal_help_sockets="$terminal_help_sockets $help_socket"
    tmux -L "$help_socket" -f /dev/null new-session -d -x 80 -y 24 -c "$dir" \
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $command" || return 1
    shown=1
    # F1 goes once the logon dialog has gone: sent together with Esc, the
    # two would read as Alt+F1.
    if terminal_help_wait "$help_socket" 0 "User ID"; then
        tmux -L "$help_socket" send-keys Escape
        if terminal_help_wait "$help_socket" 1 "User ID"; then
            tmux -L "$help_socket" send-keys F1
            terminal_help_wait "$help_socket" 0 "'Vorlix to Do' Help" && shown=0
        fi
    fi
    [ $shown -eq 0 ] || tmux -L "$help_socket" capture-pane -p 2>/dev/null
    # The planner ends on the hang-up of its terminal; the caller may use
    # its folder once it has gone.
    pane_pid=$(tmux -L "$help_socket" display-message -p '#{pane_pid}' 2>/dev/null)
    tmux -L "$help_socket" kill-server 2>/dev/null
    for _ in $(seq 300); do
        [ -n "$pane_pid" ] && kill -0 "$pane_pid" 2>/dev/null || break
        sleep 0.1
    done
    return $shown
}
