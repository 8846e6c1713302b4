#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# check-completion.sh COMPLETION_SCRIPT
# What bash offers for a few half-typed tesseler command lines, in a folder of known files.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir "an arrangement folder"
touch live.tessel notes.txt
# shellcheck source=/dev/null
source "$script"

failures=0
# expect "COMMAND LINE" "OFFERED..." : the words offered for the last word of the line (a line
# that ends with a space completes an empty word), in the order offered.
expect() {
    local line=$1 wanted=$2
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tesseler
    local offered
    offered=$(printf '%s|' "${COMPREPLY[@]}")
    if [ "$offered" != "$wanted" ]; then
        echo "FAIL: '$line' offers '$offered', expected '$wanted'" >&2
        failures=$((failures + 1))
    fi
}

expect "tesseler li" "list|"
expect "tesseler d" "devices|download|diff|"
expect "tesseler list --format " "text|csv|json|"
expect "tesseler --midi-api " "alsa|jack|"
expect "tesseler --user-folder /x --midi-api j" "jack|"
expect "tesseler --user-folder an" "an arrangement folder|"
expect "tesseler --verbose dow" "download|"
expect "tesseler download --d" "--device|"
expect "tesseler info --input 0 --o" "--output|"
expect "tesseler chart --paper l" "letter|"
expect "tesseler load " "live.tessel|an arrangement folder|"
expect "tesseler chart --arrangement l" "live.tessel|"
expect "tesseler --v" "--verbose|--version|"
expect "tesseler reset " "|"
expect "tesseler h" "history|"
expect "tesseler history --" "--device|--name|--format|--user-folder|--midi-api|--verbose|--help|--version|"
expect "tesseler diff --f" "--factory|--format|"
expect "tesseler diff --user l" "live.tessel|"
expect "tesseler diff --last " "|"
if ((failures > 0)); then
    exit 1
fi
echo "completion: every case offered what was expected"
