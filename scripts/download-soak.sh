#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Downloads the user package to the simulated keyboard COUNT times in a row (default 100), on a
# private JACK server started as the MIDI tests start theirs, with one busy loop running beside
# them; counts crashes and lost loader requests. `jack_lsp -c` is taken during the middle download.
#   scripts/download-soak.sh [COUNT]        (BUILD=build/default by default; built beforehand)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-100}
build=${BUILD:-build/default}
dir=$(mktemp -d)
name=tesseler-soak-$$
export JACK_DEFAULT_SERVER=$name JACK_NO_START_SERVER=1 TESSELER_MIDI_API=jack
busy=
sim=
cleanup() {
    [ -n "$busy" ] && kill "$busy" 2>/dev/null || true
    [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
    tests/midi/jack-server.sh stop "$name" "$dir/jack"
}
trap cleanup EXIT

tests/midi/jack-server.sh start "$name" "$dir/jack" "$build/tests/midi/tesseler-jack-registry-clean"
"$build/tools/keyboard-sim/tesseler-keyboard-sim" --name SoakKeyboard --stats "$dir/stats.txt" \
    >"$dir/keyboard.log" 2>&1 &
sim=$!
for _ in $(seq 100); do
    jack_lsp 2>/dev/null | grep -q '^SoakKeyboard:midi_out$' && break
    sleep 0.1
done
mkdir -p "$dir/user"
sh -c 'while :; do :; done' &
busy=$!

completed=0 crashed=0 lost=0 other=0
for run in $(seq "$count"); do
    if [ "$run" -eq $((count / 2)) ]; then
        (sleep 3; jack_lsp -c >"$dir/jack_lsp.txt" 2>&1) &
    fi
    status=0
    "$build/source/cli/tesseler" --user-folder "$dir/user" download \
        >"$dir/out.txt" 2>"$dir/err.txt" || status=$?
    if [ "$status" -eq 0 ]; then
        completed=$((completed + 1))
    elif [ "$status" -ge 128 ]; then
        crashed=$((crashed + 1))
        echo "run $run: ended by signal $((status - 128))"
    elif grep -q "did not start its loader" "$dir/err.txt"; then
        lost=$((lost + 1))
        echo "run $run: $(cat "$dir/err.txt")"
    else
        other=$((other + 1))
        echo "run $run: status $status: $(cat "$dir/err.txt")"
    fi
done

kill "$busy"
busy=
kill -TERM "$sim"
wait "$sim" || true
sim=
echo "downloads: $count; completed: $completed; crashed: $crashed; loader request lost: $lost;" \
    "other failures: $other"
echo "the keyboard counted: $(grep -E '^(loader_requests|frames_accepted|frames_rejected|lost_events)=' "$dir/stats.txt" | tr '\n' ' ')"
echo "jack_lsp -c during download $((count / 2)):"
cat "$dir/jack_lsp.txt"
