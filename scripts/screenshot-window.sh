#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Takes the README's pictures of the window under Xvfb with a window manager (openbox):
#   docs/images/window.png            the window as it opens
#   docs/images/window-changes.png    three slots changed (by `tesseler assign`) and "piano" in the
#                                     find field
#   docs/images/window-de.png         the same in German (LANGUAGE=de)
#   docs/images/window-compare.png    four slots changed, compared with an arrangement file that
#                                     has two of them (Keyboard > Compare With > Arrangement File)
#   docs/images/window-download.png   the window in the middle of a download to a simulated keyboard
#                                     (on a private JACK server with the dummy driver)
# Usage: scripts/screenshot-window.sh [BUILD_DIR]   (default: build/default, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
if [ ! -x "$build/source/app/preset-tesseler" ] || [ ! -x "$build/tools/window-screenshot/tesseler-window-screenshot" ]; then
    ./scripts/build.sh default >/dev/null
    build=build/default
fi
shooter="$build/tools/window-screenshot/tesseler-window-screenshot"
tesseler="$build/source/cli/tesseler"
simulator="$build/tools/keyboard-sim/tesseler-keyboard-sim"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own; Xvfb writes the number it picked.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
# Nothing of the user's own settings or theme goes into the pictures, nor anything out of them.
export XDG_CONFIG_HOME="$work/config"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1 # openbox takes the screen before the first window maps

"$shooter" docs/images/window.png "$work/user-plain" 2>/dev/null

mkdir -p "$work/user-changes"
for slot in "0:1 7:0" "0:4 7:2" "7:3 0:0"; do
    # shellcheck disable=SC2086 # two arguments
    "$tesseler" --user-folder "$work/user-changes" assign $slot >/dev/null
done
"$shooter" docs/images/window-changes.png "$work/user-changes" --find piano 2>/dev/null
LANGUAGE=de LANG=de_DE.UTF-8 "$shooter" docs/images/window-de.png "$work/user-changes" 2>/dev/null

mkdir -p "$work/user-compare"
"$tesseler" --user-folder "$work/user-compare" assign 7:1 0:1 >/dev/null
"$tesseler" --user-folder "$work/user-compare" assign 7:4 0:4 >/dev/null
"$tesseler" --user-folder "$work/user-compare" save "$work/live.tessel"
"$tesseler" --user-folder "$work/user-compare" assign 7:2 0:0 >/dev/null
"$tesseler" --user-folder "$work/user-compare" assign 7:6 0:8 >/dev/null
"$shooter" docs/images/window-compare.png "$work/user-compare" --compare "$work/live.tessel" \
    2>/dev/null

# A keyboard to download to.
export JACK_DEFAULT_SERVER="tesseler-shot-$$" JACK_NO_START_SERVER=1 TESSELER_MIDI_API=jack
# Synchronous (-S): on a busy machine an asynchronous server's xruns cut the download short.
jackd --no-realtime -S -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
"$simulator" --name "Olvane" --model 2 >"$work/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^Olvane:' && break; sleep 0.1; done

"$shooter" docs/images/window-download.png "$work/user-download" 40 2>"$work/shooter.log" ||
    { cat "$work/shooter.log" "$work/sim.log" >&2; exit 1; }
