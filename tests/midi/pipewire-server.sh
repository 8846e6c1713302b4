#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Starts or stops a private PipeWire for the MIDI tests and benchmarks: its own runtime folder,
# session bus, pipewire and wireplumber. The stock configuration has a dummy driver, so no
# hardware is needed. Clients reach it through PipeWire's libjack: `pw-jack PROGRAM`, or
# LD_LIBRARY_PATH set to the folder `pw-jack` sets, with XDG_RUNTIME_DIR=STATE_DIR/run.
#   pipewire-server.sh start STATE_DIR [QUANTUM]   starts it and waits until a JACK client runs
#   pipewire-server.sh stop STATE_DIR              stops what start left in STATE_DIR
# QUANTUM (default 256) is the graph's period in frames, at 48 kHz.
set -euo pipefail
action=$1
dir=$2
quantum=${3:-256}
run="$dir/run"

stop_one() { # stop_one NAME: SIGTERM, then SIGKILL after 10 s
    local pidfile="$dir/$1.pid" pid
    [ -f "$pidfile" ] || return 0
    pid=$(cat "$pidfile")
    if kill -0 "$pid" 2>/dev/null && grep -q "$1" "/proc/$pid/cmdline" 2>/dev/null; then
        kill "$pid"
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
}

stop_all() {
    stop_one wireplumber
    stop_one pipewire
    stop_one dbus-daemon
    rm -rf "$run"
}

start_one() { # start_one NAME COMMAND...: in its own session, no inherited pipes
    local name=$1
    shift
    setsid "$@" >"$dir/$name.log" 2>&1 </dev/null &
    echo $! >"$dir/$name.pid"
}

fail() {
    echo "$1" >&2
    for log in "$dir"/*.log; do
        [ -s "$log" ] && { echo "--- $log" >&2; tail -20 "$log" >&2; }
    done
    stop_all
    exit 1
}

case "$action" in
start)
    mkdir -p "$dir"
    stop_all # what an interrupted run left
    for program in dbus-daemon pipewire wireplumber pw-jack pw-metadata jack_lsp; do
        command -v "$program" >/dev/null ||
            { echo "$program not found (install pipewire pipewire-jack wireplumber dbus jackd2)" >&2; exit 1; }
    done
    mkdir -m 0700 "$run"
    export XDG_RUNTIME_DIR="$run"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus"
    # Nothing of the user's own session: its configuration, its bus, its PipeWire.
    unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR JACK_DEFAULT_SERVER
    export XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state"
    start_one dbus-daemon dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS"
    for _ in $(seq 100); do
        [ -S "$run/bus" ] && break
        sleep 0.1
    done
    [ -S "$run/bus" ] || fail "dbus-daemon did not start"
    start_one pipewire pipewire
    for _ in $(seq 100); do
        [ -S "$run/pipewire-0" ] && break
        sleep 0.1
    done
    [ -S "$run/pipewire-0" ] || fail "pipewire did not start"
    start_one wireplumber wireplumber
    # The rate and the quantum for every node, whatever each client asks for.
    timeout 10 pw-metadata -n settings 0 clock.force-rate 48000 >/dev/null ||
        fail "pw-metadata could not set the rate"
    timeout 10 pw-metadata -n settings 0 clock.force-quantum "$quantum" >/dev/null ||
        fail "pw-metadata could not set the quantum"
    for _ in $(seq 300); do
        if timeout 10 pw-jack jack_lsp >/dev/null 2>&1; then
            exit 0
        fi
        for name in dbus-daemon pipewire wireplumber; do
            kill -0 "$(cat "$dir/$name.pid")" 2>/dev/null || fail "$name exited"
        done
        sleep 0.1
    done
    fail "PipeWire did not take a JACK client within 30 s"
    ;;
stop)
    stop_all
    ;;
*)
    echo "usage: $0 start|stop STATE_DIR [QUANTUM]" >&2
    exit 2
    ;;
esac
