# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the tests of installed trees, after tmux_lib.sh:
# terminal_help_shown DIR COMMAND starts COMMAND (an installed planner, or
# its launcher) on a tmux server of its own in DIR, without a display,
# cancels the logon, presses F1 and succeeds when the help window shows
# its title, which comes from the help library: the installed planner
# found its library.
terminal_help_shown() {
    next_server
    tm new-session -d -x 80 -y 24 -c "$1" \
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $2" || return 1
    local shown=1
    # F1 goes once the logon dialog has gone: sent together with Esc, the
    # two would read as Alt+F1.
    if shows "User ID"; then
        tm send-keys Escape
        if hides "User ID"; then
            tm send-keys F1
            shows "'Vorlix to Do' Help" && shown=0
        fi
    fi
    [ $shown -eq 0 ] || screen 2>/dev/null
    # The planner ends on the hang-up of its terminal; the caller may use
    # its folder once it has gone.
    local pane_pid
    pane_pid=$(tm display-message -p '#{pane_pid}' 2>/dev/null)
    end_server
    for _ in $(seq 300); do
        [ -n "$pane_pid" ] && kill -0 "$pane_pid" 2>/dev/null || break
        sleep 0.1
    done
    return $shown
}
