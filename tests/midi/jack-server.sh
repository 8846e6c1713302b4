#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Starts or stops the private JACK server of the MIDI tests (dummy driver, no hardware needed).
#   jack-server.sh start NAME STATE_DIR [CLEANER]   starts jackd as NAME and waits until clients
#                                                   can connect
#   jack-server.sh stop NAME STATE_DIR              stops the server that start left in STATE_DIR
# CLEANER is tesseler-jack-registry-clean: before the start it frees the entries that servers
# killed earlier left in JACK's registry, which holds at most eight.
# With TESSELER_JACK_ASYNC_PERIOD=FRAMES the server runs asynchronously, as jackd does by default
# for its users, with periods of FRAMES (see below).
set -euo pipefail
action=$1
name=$2
dir=$3
cleaner=${4:-}
export JACK_DEFAULT_SERVER="$name" JACK_NO_START_SERVER=1
pidfile="$dir/jackd.pid"

stop_server() {
    [ -f "$pidfile" ] || return 0
    local pid
    pid=$(cat "$pidfile")
    if kill -0 "$pid" 2>/dev/null && grep -q jackd "/proc/$pid/cmdline" 2>/dev/null; then
        kill "$pid"
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
}

case "$action" in
start)
    mkdir -p "$dir"
    stop_server # one left over from an interrupted run
    command -v jackd >/dev/null || { echo "jackd not found (install jackd2)" >&2; exit 1; }
    if [ -n "$cleaner" ]; then
        status=0
        "$cleaner" || status=$?
        if [ "$status" -eq 3 ]; then
            echo "jackd cannot start: JACK's registry of servers is full (see above)" >&2
            exit 1
        fi
    fi
    # JACK keeps one metadata database per user in /dev/shm/jack_db-UID, for every server; a
    # client killed inside jack_client_open or jack_client_close leaves its lock taken, and every
    # later client then waits for ever. Nothing maps it now, so it is a leftover: a server that
    # ends removes it the same way.
    db="/dev/shm/jack_db-$(id -u)"
    if [ -d "$db" ] && ! grep -qs "$db/" /proc/[0-9]*/maps; then
        rm -rf "$db"
    fi
    # Its own session and no inherited pipes, so the test runner does not wait for it.
    # Synchronous mode (-S): on a loaded machine without realtime scheduling a client is often
    # late; asynchronously the server then drops that cycle's MIDI events, synchronously it
    # waits for the client, up to -t ms (a client's first periods under ThreadSanitizer take
    # some 300 ms). A killed client stalls the server for about ten such waits.
    # Asynchronously, a client stuck in its cycle only holds up the clients it feeds (synchronous
    # servers wait for it in every cycle); a longer period there makes a late client's dropped
    # events rarer.
    mode=(-S -t 1000)
    period=256
    if [ -n "${TESSELER_JACK_ASYNC_PERIOD:-}" ]; then
        mode=()
        period=$TESSELER_JACK_ASYNC_PERIOD
    fi
    setsid jackd --no-realtime "${mode[@]}" -n "$name" -d dummy -r 48000 -p "$period" \
        >"$dir/jackd.log" 2>&1 </dev/null &
    echo $! >"$pidfile"
    for _ in $(seq 300); do
        if timeout 10 jack_lsp >/dev/null 2>&1; then
            exit 0
        fi
        if ! kill -0 "$(cat "$pidfile")" 2>/dev/null; then
            echo "jackd exited:" >&2
            cat "$dir/jackd.log" >&2
            if grep -q "Too many servers already active" "$dir/jackd.log"; then
                echo "JACK's registry of servers (/dev/shm/jack-shm-registry) is full: at most" \
                    "eight servers, and a killed server leaves its entry behind" >&2
            fi
            exit 1
        fi
        sleep 0.1
    done
    echo "jackd did not accept clients within 30 s:" >&2
    cat "$dir/jackd.log" >&2
    exit 1
    ;;
stop)
    stop_server
    ;;
*)
    echo "usage: $0 start|stop NAME STATE_DIR [CLEANER]" >&2
    exit 2
    ;;
esac
