#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# The launcher's StartupWMClass names the window's WM_CLASS, so that a dock groups the running
# window under its launcher: the window is started on a private Xvfb display and its WM_CLASS
# read with xprop.  wm-class.sh WINDOW_PROGRAM DESKTOP_FILE
set -euo pipefail
program=$1 desktop=$2
wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$wanted" ] || { echo "$desktop has no StartupWMClass"; exit 1; }

work=$(mktemp -d)
xvfb= window=
cleanup() {
    # The window runs on ALSA (none here): no JACK client can be caught in its start.
    [ -z "$window" ] || kill -TERM "$window" 2>/dev/null || true
    [ -z "$xvfb" ] || kill -TERM "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -1 "$work/display")

mkdir "$work/user"
HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=xcb \
    TESSELER_MIDI_API=alsa "$program" --user-folder "$work/user" >"$work/window.log" 2>&1 &
window=$!
id=
for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --pid "$window" 2>/dev/null | head -1) || true
    [ -n "$id" ] && break
    kill -0 "$window" 2>/dev/null || { echo "the window ended"; cat "$work/window.log"; exit 1; }
    sleep 0.1
done
[ -n "$id" ] || { echo "no window appeared"; cat "$work/window.log"; exit 1; }
class=$(xprop -id "$id" WM_CLASS)
echo "$class"
# WM_CLASS(STRING) = "instance", "class": the launcher may name either.
grep -qE "= \"$wanted\", |, \"$wanted\"\$" <<<"$class" ||
    { echo "StartupWMClass=$wanted is not the window's WM_CLASS"; exit 1; }
echo "StartupWMClass=$wanted matches"
