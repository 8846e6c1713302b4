# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# bash completion for tesseler(1), the command of Preset Tesseler.

# COMPREPLY from compgen's lines, one match a line, so that names with spaces stay whole.
_tesseler_reply() {
    mapfile -t COMPREPLY < <(compgen "$@")
}

# Arrangement files and folders to look into.
_tesseler_tessel_files() {
    compopt -o filenames 2>/dev/null || true
    _tesseler_reply -f -X '!*.tessel' -- "$1"
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$1")
}

_tesseler() {
    local cur prev command=""
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}

    local global_options="--user-folder --midi-api --verbose --help --version"
    local commands="list assign reset save load devices ports download history diff info chart"

    # The command is the first word that is neither an option nor an option's value.
    local i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
        --user-folder | --midi-api | --format | --paper | --arrangement | --device | --input | \
            --output | --wait | --name | --last)
            ((i++))
            ;;
        -*) ;;
        *)
            command=$word
            break
            ;;
        esac
    done

    # Values of the options that take one.
    case $prev in
    --user-folder)
        compopt -o filenames 2>/dev/null || true
        _tesseler_reply -d -- "$cur"
        return
        ;;
    --midi-api)
        _tesseler_reply -W "alsa jack" -- "$cur"
        return
        ;;
    --format)
        _tesseler_reply -W "text csv json" -- "$cur"
        return
        ;;
    --paper)
        _tesseler_reply -W "a4 letter" -- "$cur"
        return
        ;;
    --arrangement)
        _tesseler_tessel_files "$cur"
        return
        ;;
    --device | --input | --output | --wait | --name | --last)
        COMPREPLY=()
        return
        ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            _tesseler_reply -W "$global_options" -- "$cur"
        else
            _tesseler_reply -W "$commands" -- "$cur"
        fi
        return
    fi

    local options=""
    case $command in
    list) options="--factory --format" ;;
    assign) options="--from-modified" ;;
    devices) options="--watch" ;;
    download) options="--device" ;;
    info) options="--input --output --wait" ;;
    chart) options="--paper --arrangement --factory" ;;
    history) options="--device --name --format" ;;
    diff) options="--factory --user --last --format" ;;
    esac
    if [[ $cur == -* ]]; then
        _tesseler_reply -W "$options $global_options" -- "$cur"
        return
    fi
    case $command in
    load | diff)
        _tesseler_tessel_files "$cur"
        ;;
    save | chart)
        compopt -o filenames 2>/dev/null || true
        _tesseler_reply -f -- "$cur"
        ;;
    *)
        COMPREPLY=()
        ;;
    esac
}

complete -F _tesseler tesseler
