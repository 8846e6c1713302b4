#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Takes the README's picture of the window at twice the scale (QT_SCALE_FACTOR=2) on a 1366×768
# screen, under Xvfb with a window manager (openbox), made as small as it goes: every control is
# on the screen and within reach, the trees having given up their room first.
#   docs/images/window-2x.png
# Usage: scripts/screenshot-scale.sh [BUILD_DIR]   (default: build/default, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
if [ ! -x "$build/source/app/preset-tesseler" ]; then
    ./scripts/build.sh default >/dev/null
    build=build/default
fi
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2
export XDG_CONFIG_HOME="$work/config" TESSELER_MIDI_API=alsa
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
"$build/source/app/preset-tesseler" --user-folder "$work/user" >"$work/app.log" 2>&1 &
pids+=($!)
window="$(xdotool search --sync --name 'Norvale Program Tesseler')"
sleep 1
# As small as the window lets itself be made: the window manager keeps its minimum size.
xdotool windowsize --sync "$window" 10 10 || true
# Below its title bar, which the window manager draws above the window.
xdotool windowmove --sync "$window" 0 30 || true
sleep 1
import -window root docs/images/window-2x.png
echo "wrote docs/images/window-2x.png"
