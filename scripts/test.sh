#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Builds and tests. Without arguments: the default preset, its MIDI and end-to-end cases again on
# PipeWire's libjack, then the ALSA cases in a VM. With a preset (default, asan, tsan, ...): that
# preset's build and tests only, further arguments going to ctest (scripts/test.sh default -R
# Download).
set -euo pipefail
cd "$(dirname "$0")/.."
# Most of a test's time is spent waiting on MIDI servers and child processes, not on the CPU.
jobs=$(($(nproc) * 2))
if (($# == 0)); then
    ./scripts/build.sh default
    ctest --preset default --parallel "$jobs"
    ctest --preset pipewire
    ctest --preset alsa-vm
    exit
fi
preset=$1
shift
./scripts/build.sh "$preset"
ctest --preset "$preset" --parallel "$jobs" "$@"
