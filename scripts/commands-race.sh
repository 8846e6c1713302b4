#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Two `tesseler assign` loops on different slots (7:0 and 0:0) and a `tesseler list` loop, side by
# side on one user folder for SECONDS (default 60), then counts what each loop saw and checks the
# end: every command succeeded, the file holds both loops' last changes, no file was moved aside
# and no temporary file was left. Exit status 0 only when all of that holds.
# Usage: scripts/commands-race.sh [SECONDS] [TESSELER]
#        (TESSELER default: build/default/source/cli/tesseler, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
tesseler="${2:-build/default/source/cli/tesseler}"
if [ ! -x "$tesseler" ]; then
    ./scripts/build.sh default >/dev/null
    tesseler=build/default/source/cli/tesseler
fi
tesseler="$(realpath "$tesseler")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
user="$work/user"
mkdir "$user"
"$tesseler" --user-folder "$user" list >/dev/null
end=$(($(date +%s) + seconds))

# writer NAME BANK PROGRAMS: gives BANK:0 the program of BANK:n, n going round PROGRAMS.
writer() {
    local name=$1 bank=$2 programs=$3 n=0 ok=0 failed=0 last=none
    while (($(date +%s) < end)); do
        local from=$((n % programs))
        if "$tesseler" --user-folder "$user" assign "$bank:0" "$bank:$from" \
            >/dev/null 2>"$work/$name.err" && [ ! -s "$work/$name.err" ]; then
            ok=$((ok + 1))
            last=$from
        else
            failed=$((failed + 1))
            cat "$work/$name.err" >>"$work/$name.errors"
        fi
        n=$((n + 1))
    done
    echo "$ok $failed $last" >"$work/$name.count"
}

# reader: a list must succeed, say nothing on stderr and show every slot.
reader() {
    local ok=0 failed=0
    while (($(date +%s) < end)); do
        if "$tesseler" --user-folder "$user" list >"$work/list.out" 2>"$work/list.err" &&
            [ ! -s "$work/list.err" ] && [ "$(wc -l <"$work/list.out")" -eq 203 ]; then
            ok=$((ok + 1))
        else
            failed=$((failed + 1))
            cat "$work/list.err" >>"$work/list.errors"
        fi
    done
    echo "$ok $failed" >"$work/list.count"
}

writer bank7 7 64 &
writer bank0 0 128 &
reader &
wait

read -r ok7 failed7 last7 <"$work/bank7.count"
read -r ok0 failed0 last0 <"$work/bank0.count"
read -r okList failedList <"$work/list.count"

# The label the factory gives a slot, with the user's slot numbers in front.
expected() {
    local bank=$1 from=$2 name
    name="$("$tesseler" --user-folder "$user" list --factory |
        grep "^$(printf '%03d:%03d' "$bank" "$from")" | cut -c8-)"
    printf '%03d:000%s' "$bank" "$name"
}
final="$("$tesseler" --user-folder "$user" list)"
holds=yes
for pair in "7 $last7" "0 $last0"; do
    set -- $pair
    if [ "$2" = none ] || ! grep -qxF "$(expected "$1" "$2")" <<<"$final"; then
        holds=no
    fi
done
aside=$(find "$user" -name 'modified-*.bin' | wc -l)
leftover=$(find "$user" -name '*.partial' | wc -l)

printf '%-28s %8s %8s\n' "loop" "ok" "failed"
printf '%-28s %8d %8d\n' "assign 7:0 7:N" "$ok7" "$failed7" "assign 0:0 0:N" "$ok0" "$failed0" \
    "list" "$okList" "$failedList"
echo "final file holds both loops' last changes: $holds"
echo "files moved aside: $aside"
echo "temporary files left: $leftover"
for name in bank7 bank0 list; do
    if [ -s "$work/$name.errors" ]; then
        echo "first errors of $name:"
        sort "$work/$name.errors" | uniq -c | sort -rn | head -5
    fi
done
[ "$failed7" -eq 0 ] && [ "$failed0" -eq 0 ] && [ "$failedList" -eq 0 ] && [ "$holds" = yes ] &&
    [ "$aside" -eq 0 ] && [ "$leftover" -eq 0 ]
