#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Formatting and static checks, as CI runs them; run it before committing (scripts/pre-commit).
#   scripts/check-style.sh                 clang-format over every tracked C++ file; clang-tidy over
#                                          the C++ files changed against origin/main (or HEAD when
#                                          there is no origin), committed or not
#   scripts/check-style.sh --since REV     clang-tidy over the files changed since REV
#   scripts/check-style.sh --all           clang-tidy over every C++ file of the program
#   --build DIR                            the configured build whose compile_commands.json is used
#                                          (default build/default; it must have been built, for the
#                                          generated headers)
# Exit status 1 on a formatting difference or a clang-tidy finding, 2 on a wrong command line.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=changed
since=""
build=build/default
while (($#)); do
    case $1 in
    --all) mode=all ;;
    --since) mode=changed since=${2:?--since needs a revision}; shift ;;
    --build) build=${2:?--build needs a folder}; shift ;;
    -h | --help) sed -n '4,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "check-style: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

status=0
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
echo "check-style: clang-format over ${#sources[@]} files"
if ! clang-format --dry-run -Werror "${sources[@]}"; then
    echo "check-style: formatting differs; run clang-format -i on the files above" >&2
    status=1
fi

database="$build/compile_commands.json"
[ -f "$database" ] || {
    echo "check-style: no $database; configure and build $build first (cmake --preset default)" >&2
    exit 1
}
# Only translation units of the build can be checked; a changed header is checked through the
# sources of its name (and through every source that includes it, on --all). clang-tidy looks at
# the program's code (source/, tools/): the tests are held by the sanitizers' runs, and parsing
# them with GoogleTest and Qt Test would cost more than CI's budget leaves.
mapfile -t built < <(grep -o '"file": *"[^"]*"' "$database" | sed 's/.*"file": *"//; s/"$//' |
    sed "s|^$PWD/||" | grep -E '^(source|tools)/' | sort -u)
if [ "$mode" = all ]; then
    units=("${built[@]}")
else
    if [ -z "$since" ]; then
        since=$(git merge-base HEAD origin/main 2>/dev/null || git rev-parse HEAD)
    fi
    mapfile -t changed < <({ git diff --name-only "$since" -- '*.cpp' '*.h'
                             git ls-files --others --exclude-standard -- '*.cpp' '*.h'; } | sort -u)
    units=()
    for file in "${changed[@]}"; do
        [ -f "$file" ] || continue
        base=${file%.*}
        for unit in "${built[@]}"; do
            [ "${unit%.*}" = "$base" ] && units+=("$unit")
        done
    done
    mapfile -t units < <(printf '%s\n' "${units[@]}" | sort -u | grep . || true)
fi
echo "check-style: clang-tidy over ${#units[@]} files"
if ((${#units[@]})); then
    if ! printf '%s\n' "${units[@]}" |
        xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2> >(grep -v 'warnings generated\|^Suppressed\|Use -header-filter' >&2); then
        echo "check-style: clang-tidy found the faults above" >&2
        status=1
    fi
fi
exit $status
