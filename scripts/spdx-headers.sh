#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Gives every source file of the project its licence identifier, in the comment syntax of its
# kind, or (with --check) lists those without one and fails. Source files are the tracked C++
# sources and headers, CMake files, shell scripts, the bash completion, the manual pages and the
# sanitizer suppressions; data (images, translations, desktop files, fuzz corpora) is not.
#   scripts/spdx-headers.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
[ "${1:-}" = --check ] && check=true

licence='SPDX-License-Identifier: GPL-3.0-or-later'
holder='SPDX-FileCopyrightText: 2026 Preset Tesseler developers'

# Sets `comment` to what starts a comment line in a file of this kind; empty for a file that is
# no source. A function without a subshell: it runs once per file of the project.
comment_of() {
    case $1 in
    *.cpp | *.h | *.h.in) comment='//' ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.bash | *.supp | .ci/run) comment='#' ;;
    *.1) comment='.\"' ;;
    *) comment= ;;
    esac
}

files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard
    else # an unpacked source archive
        find . -type f ! -path './.git/*' ! -path './build/*' | sed 's|^\./||'
    fi
}

sources=()
while IFS= read -r file; do
    comment_of "$file"
    [ -n "$comment" ] && [ -f "$file" ] && sources+=("$file")
done < <(files)
# One pass over all of them: the identifier belongs in a file's first five lines.
missing=()
if ((${#sources[@]})); then
    while IFS= read -r file; do
        missing+=("$file")
    done < <(printf '%s\0' "${sources[@]}" | xargs -0 awk -v id="$licence" '
        FNR == 1 { if (NR > 1 && !found) print name; name = FILENAME; found = 0 }
        FNR <= 5 && index($0, id) { found = 1 }
        END { if (NR > 0 && !found) print name }')
fi
# The identifier and the holder as the first lines, after a script's #! line, which must stay
# first; one perl for all the files of a comment kind.
add_headers() { # COMMENT FILE...
    local comment=$1
    shift
    SPDX_HEADER="$comment $licence"$'\n'"$comment $holder"$'\n' \
        perl -0777 -pi -e 's/\A(#![^\n]*\n)?/($1 \/\/ "") . $ENV{SPDX_HEADER}/e' "$@"
}
if ! $check && ((${#missing[@]})); then
    slashes=() hashes=() roff=()
    for file in "${missing[@]}"; do
        comment_of "$file"
        case $comment in
        //) slashes+=("$file") ;;
        '#') hashes+=("$file") ;;
        *) roff+=("$file") ;;
        esac
    done
    ((${#slashes[@]} == 0)) || add_headers '//' "${slashes[@]}"
    ((${#hashes[@]} == 0)) || add_headers '#' "${hashes[@]}"
    ((${#roff[@]} == 0)) || add_headers '.\"' "${roff[@]}"
fi

if $check; then
    if ((${#missing[@]})); then
        printf 'no licence identifier (scripts/spdx-headers.sh adds it): %s\n' "${missing[@]}" >&2
        exit 1
    fi
    echo "licence identifiers: every source file has one"
else
    echo "licence identifiers added to ${#missing[@]} file(s)"
fi
