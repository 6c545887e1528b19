# SPDX-License-Identifier: GPL-3.0-or-later
# Bash completion of vorlix-admin: the commands, their options and values,
# and the user IDs of the planner folder the tool finds (the one after
# --folder when it is given).
# The commands and options come from vorlix-admin --synopsis, which is
# made from the tables the tool reads its arguments with, so that the
# completion knows what the tool takes; vorlix-admin users lists the user
# IDs (it shows no password and asks for none).

_vorlix_admin()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local IFS=$'\n'
    local lines=($(vorlix-admin --synopsis 2>/dev/null))
    COMPREPLY=()
    # "--folder DIR" before the command: a folder, then the command after it.
    local first=1 folder=()
    if [ "${COMP_WORDS[1]}" = --folder ]; then
        if [ "$COMP_CWORD" -eq 2 ]; then
            COMPREPLY=($(compgen -d -- "$cur"))
            return
        fi
        first=3
        folder=(--folder "${COMP_WORDS[2]}")
    fi
    local command=${COMP_WORDS[first]}
    if [ "$COMP_CWORD" -eq "$first" ]; then
        local line commands=(--folder --help --synopsis --version)
        [ "$first" -eq 1 ] || commands=()
        for line in "${lines[@]}"; do
            commands+=("${line%% *}")
        done
        COMPREPLY=($(compgen -W "${commands[*]}" -- "$cur"))
        return
    fi
    # The command's synopsis: its operands, then "[--option VALUE]" or
    # "[--flag]" for each option.
    local synopsis=""
    for line in "${lines[@]}"; do
        [ "${line%% *}" = "$command" ] && synopsis=$line
    done
    [ -n "$synopsis" ] || return
    IFS=' '
    local words=($synopsis) operands=() options=() i
    declare -A values=()
    for ((i = 1; i < ${#words[@]}; i++)); do
        local word=${words[i]}
        if [[ $word == "[--"*"]" ]]; then
            word=${word#[}
            options+=("${word%]}")
        elif [[ $word == "[--"* ]]; then
            word=${word#[}
            options+=("$word")
            i=$((i + 1))
            values[$word]=${words[i]%]}
        else
            word=${word#[}
            operands+=("${word%]}")
        fi
    done
    # The value of an option: its choices where the synopsis lists them,
    # a file for FILE, nothing to offer for a date or a number.
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    if [ -n "${values[$prev]+set}" ]; then
        local value=${values[$prev]}
        if [[ $value == *"|"* ]]; then
            COMPREPLY=($(compgen -W "${value//|/ }" -- "$cur"))
        elif [ "$value" = FILE ]; then
            IFS=$'\n'
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))
        return
    fi
    # Which operand the word is: the words so far that are no option or
    # option value.
    local count=0
    for ((i = first + 1; i < COMP_CWORD; i++)); do
        if [ -n "${values[${COMP_WORDS[i]}]+set}" ]; then
            i=$((i + 1))
        elif [[ ${COMP_WORDS[i]} != -* ]]; then
            count=$((count + 1))
        fi
    done
    IFS=$'\n'
    case ${operands[count]} in
    ID) COMPREPLY=($(compgen -W "$(vorlix-admin "${folder[@]}" users 2>/dev/null)" -- "$cur")) ;;
    FILE.ics) COMPREPLY=($(compgen -f -X '!*.ics' -- "$cur") $(compgen -d -- "$cur")) ;;
    esac
}
complete -F _vorlix_admin vorlix-admin
