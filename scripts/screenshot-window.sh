#!/usr/bin/env bash
# Takes a screenshot of the window under Xvfb: docs/images/window.png.
# Usage: scripts/screenshot-window.sh [BUILD_DIR]   (default: build/default, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
program="$build/source/app/preset-tesseler"
if [ ! -x "$program" ]; then
    ./scripts/build.sh default >/dev/null
    program="build/default/source/app/preset-tesseler"
fi
out="docs/images/window.png"
work="$(mktemp -d)"
trap 'kill "${app_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# A display of our own; Xvfb writes the number it picked.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

QT_QPA_PLATFORM=xcb "$program" --user-folder "$work/user" 2>/dev/null &
app_pid=$!
window=""
for _ in $(seq 100); do
    window="$(xwininfo -root -tree | awk '/"Norvale Program Tesseler v/ {print $1; exit}')"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "screenshot-window.sh: the window did not appear" >&2; exit 1; }
sleep 1 # let it paint
import -window "$window" "$out"
echo "wrote $out"
