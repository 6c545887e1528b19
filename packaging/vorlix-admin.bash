# SPDX-License-Identifier: GPL-3.0-or-later
# Bash completion of vorlix-admin: the commands, their options, and the
# user IDs of the planner folder that is the current directory, which
# vorlix-admin users lists (it shows no password and asks for none).

_vorlix_admin_users()
{
    vorlix-admin users 2>/dev/null
}

_vorlix_admin()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local command=${COMP_WORDS[1]}
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "init users check export import passwd remove agenda search remind --help" -- "$cur"))
        return
    fi
    case $prev in
    --from | --to | --days | --before)
        return
        ;;
    --format)
        COMPREPLY=($(compgen -W "ics text" -- "$cur"))
        return
        ;;
    esac
    local options
    case $command in
    export) options="--from --to --format" ;;
    import) options="--dry-run" ;;
    remove) options="--delete-notes" ;;
    agenda) options="--days --from" ;;
    search) options="--from --to" ;;
    remind) options="--before" ;;
    sync) options="--from --to --alarm --netrc --cacert --dry-run --reset" ;;
    *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # The words so far that are no option or option value: the first is
    # the user ID, the second import's file.
    local i words=0
    for ((i = 2; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --from | --to | --days | --format | --before | --alarm | --netrc | --cacert) i=$((i + 1)) ;;
        -*) ;;
        *) words=$((words + 1)) ;;
        esac
    done
    if [ "$words" -eq 0 ]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$(_vorlix_admin_users)" -- "$cur"))
    elif [ "$command" = import ] && [ "$words" -eq 1 ]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -X '!*.ics' -- "$cur") $(compgen -d -- "$cur"))
    fi
}
complete -F _vorlix_admin vorlix-admin
