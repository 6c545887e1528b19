# SPDX-License-Identifier: GPL-3.0-or-later
# What the shell tests of the real planner in tmux share, on top of
# tmux_lib.sh. The sourcing script sets program, admin, tmux_program and
# base (the folder under which each run gets a planner folder of its own)
# and may add to cleanup_more.
cleanup_more=:
. "$(dirname "${BASH_SOURCE[0]}")/tmux_lib.sh"

cleanup() {
    end_server
    $cleanup_more
}
trap cleanup EXIT

wait_exit() {
    wait_until "the planner did not end" test -s "$1"
}

# The planner's own pid inside the pane.
planner_pid() {
    local shell_pid
    shell_pid=$(tm display-message -p '#{pane_pid}')
    pgrep -P "$shell_pid" -x vorlix | head -n 1 || pgrep -x vorlix -P "$(pgrep -P "$shell_pid" | head -n 1)"
}

# new_folder NAME: a fresh planner folder $base/NAME in $folder.
# start_tty NAME [keep]: the planner in that folder (a fresh one unless
# keep is given) in a new tmux server, run through the words of $runner
# (empty: directly); its exit code lands in $exit_file.
runner=""
new_folder() {
    folder="$base/$1"
    exit_file="$base/$1.exit"
    rm -rf "$folder" "$exit_file"
    mkdir -p "$folder"
    (cd "$folder" && "$admin" init) || fail "vorlix-admin init"
}
start_tty() {
    [ -n "${2:-}" ] || new_folder "$1"
    folder="$base/$1"
    exit_file="$base/$1.exit"
    rm -f "$exit_file"
    next_server
    tm new-session -d -x 80 -y 24 -c "$folder" \
        "$runner env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '$program'; echo \$? > '$exit_file'; sleep 30" \
        || fail "tmux did not start"
}

# Logs ID on with password pw; a new ID gives NOTICE (default "New User
# Added!"), which Enter closes.
log_on() {
    local id=$1 notice=${2:-New User Added!}
    wait_for "User ID"
    tm send-keys -l "$id"
    tm send-keys Tab
    tm send-keys -l "pw"
    tm send-keys Enter
    [ "$notice" != "New User Added!" ] || type_password_again pw
    wait_for "$notice"
    tm send-keys Enter
    wait_for " 8:00P"
}

# Writes TEXT on today's 8:00A row, where the focus row starts, unsaved.
write_note() {
    tm send-keys Enter
    wait_for "Accept"
    tm send-keys -l "$1"
    tm send-keys Enter
    wait_for "^ 8:00A +$1"
}

# Registers carol and writes a note on today's 8:00A row, unsaved.
register_and_write() {
    log_on carol
    write_note "Unsaved note"
}

# The path of today's page of user ID in $folder: the first character of
# the ID, the month from 00, the day and the year.
today_page() {
    local id=$1
    printf '%s/%s/%s%02d%s.dat\n' "$folder" "$id" "${id:0:1}" $((10#$(date +%m) - 1)) "$(date +%d%y)"
}

# The text of the box on the screen, its lines joined as the words of one
# text, as a notice wraps them.
box_text() {
    screen | grep '│' | sed -E 's/^[^│]*│ ?//; s/ *│[^│]*$//' | tr -s ' \n' '  '
}
