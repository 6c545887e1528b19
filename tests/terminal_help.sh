# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests of installed trees: terminal_help_shown SOCKET DIR
# COMMAND starts COMMAND (an installed planner, or its launcher) in a tmux
# terminal of its own in DIR, without a display, cancels the logon, presses
# F1 and succeeds when the help window shows its title, which comes from
# the help library: the installed planner found its library.
terminal_help_shown() {
    socket=$1
    dir=$2
    command=$3
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 24 -c "$dir" \
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $command" || return 1
    shown=1
    for _ in $(seq 100); do
        tmux -L "$socket" capture-pane -p | grep -q "User ID" && break
        sleep 0.1
    done
    tmux -L "$socket" send-keys Escape
    sleep 0.3
    tmux -L "$socket" send-keys F1
    for _ in $(seq 100); do
        if tmux -L "$socket" capture-pane -p | grep -q "'Vorlix to Do' Help"; then
            shown=0
            break
        fi
        sleep 0.1
    done
    tmux -L "$socket" kill-server 2>/dev/null
    return $shown
}
