#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# check-man-pages.sh MAN_DIR VERSION PROGRAM...
# Each program's page doc/man/<program>.1 formats without a warning, carries the project's
# version, and names every option its --help lists (and, for tesseler, every command and each
# command's options), so the pages cannot fall behind the programs.
set -euo pipefail
man_dir=$1
version=$2
shift 2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The options a help text lists ("--user-folder", "-h" is left out), one a line.
options_of() {
    grep -oE '(^|[ ,])--[a-z][a-z-]*' | sed 's/^[ ,]*//' | sort -u
}

# Whether the page names the word as roff writes it: every '-' as '\-'.
names() {
    local page=$1 word=$2
    grep -qF -- "${word//-/\\-}" "$page"
}

for program in "$@"; do
    name=$(basename "$program")
    page="$man_dir/$name.1"
    [ -f "$page" ] || {
        fail "$page is missing"
        continue
    }
    command -v groff >/dev/null || { fail "groff is missing (install groff-base)"; break; }
    warnings=$(groff -man -ww -z "$page" 2>&1) || fail "$page: groff failed"
    [ -z "$warnings" ] || fail "$page: groff warns:"$'\n'"$warnings"
    grep -q "^\.TH .*\"Preset Tesseler $version\"" "$page" || fail "$page: not version $version"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "REPORTING BUGS" \
        COPYRIGHT; do
        # tesseler's options are split into global options and commands.
        [ "$section" = OPTIONS ] && [ "$name" = tesseler ] && section="GLOBAL OPTIONS"
        grep -q "^\.SH $section\$" "$page" || fail "$page: no section $section"
    done
    grep -q -- '\\-\\-verbose' "$page" || fail "$page: REPORTING BUGS without --verbose"
    grep -qF 'GPL\-3.0\-or\-later' "$page" || fail "$page: the licence is not named"

    help=$("$program" --help)
    while read -r option; do
        names "$page" "$option" || fail "$page does not name $option"
    done < <(options_of <<<"$help")
    if [ "$name" = tesseler ]; then
        grep -qF TESSELER_MIDI_API "$page" || fail "$page does not name TESSELER_MIDI_API"
        # A command's line starts with two blanks; a wrapped description goes on further in.
        commands=$(sed -n '/^Subcommands:/,/^$/p' <<<"$help" | awk '/^  [^ ]/ { print $1 }')
        [ -n "$commands" ] || fail "no commands in tesseler --help"
        for command in $commands; do
            names "$page" "$command" || fail "$page does not name the command $command"
            while read -r option; do
                names "$page" "$option" || fail "$page does not name $command $option"
            done < <("$program" "$command" --help | sed -n '/^Options:/,/^$/p' | options_of)
        done
    fi
done
if ((failures > 0)); then
    echo "$failures problem(s) in the manual pages" >&2
    exit 1
fi
echo "manual pages: $# checked"
