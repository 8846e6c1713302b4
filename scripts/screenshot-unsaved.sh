#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Takes the README's pictures of unsaved changes, with the real program under Xvfb and a window
# manager (openbox), driven by xdotool as a user would:
#   docs/images/window-unsaved.png   a drop made: the caption is marked with "*"
#   docs/images/window-discard.png   Escape then: "Keep your changes for the next start?"
# Usage: scripts/screenshot-unsaved.sh [BUILD_DIR]   (default: build/default, built if missing)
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

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
# The program's remembered geometry and files stay in the work folder, never the user's.
export XDG_CONFIG_HOME="$work/config"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
"$build/source/app/preset-tesseler" --user-folder "$work/user" >"$work/app.log" 2>&1 &
pids+=($!)
window="$(xdotool search --sync --name 'Norvale Program Tesseler')"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y, WIDTH, HEIGHT: as openbox placed it

# Drag "007:011 Pipe Organ" of the Factory tree onto "007:003" of the Modified tree.
xdotool mousemove $((X + 90)) $((Y + 260)) sleep 0.2 mousedown 1 sleep 0.2 \
    mousemove $((X + 100)) $((Y + 260)) sleep 0.2 mousemove $((X + 270)) $((Y + 190)) sleep 0.2 \
    mousemove $((X + 395)) $((Y + 148)) sleep 0.3 mouseup 1 sleep 0.5
# The window with its frame: the frame's top-left corner is above and left of X, Y.
crop="$((WIDTH + 6))x$((HEIGHT + 26))+$((X - 3))+$((Y - 37))"
import -window root -crop "$crop" +repage docs/images/window-unsaved.png
xdotool key Escape sleep 1
import -window root -crop "$crop" +repage docs/images/window-discard.png
xdotool key Escape # Cancel: the window stays, nothing is lost
echo "wrote docs/images/window-unsaved.png docs/images/window-discard.png"
