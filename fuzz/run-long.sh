#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Runs fuzz targets of the fuzz preset's build one after another, each for a fixed time, from the
# generated seeds and the committed corpus; the log of each run ends with its executions.
#   fuzz/run-long.sh [SECONDS] [NAME...]     (default 600 seconds, every target)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz/fuzz
seconds=${1:-600}
shift || true
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    names=(read-directory parse-catalogue load-arrangement user-package pkg-firmware
           frame-check download-reply report-reply)
fi
max_len() {
    case $1 in
    parse-catalogue | load-arrangement) echo 8192 ;;
    pkg-firmware) echo 8208 ;;
    user-package) echo 256 ;;
    *) echo 4096 ;;
    esac
}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for name in "${names[@]}"; do
    work=$build/long/$name
    mkdir -p "$work/corpus" "$root/fuzz/corpus/$name"
    echo "== $name for ${seconds}s ($(date -u +%H:%M:%S))"
    (cd "$work" && "$build/fuzz-$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -max_len="$(max_len "$name")" -print_final_stats=1 -artifact_prefix="$work/" \
        corpus "$build/seeds/$name" "$root/fuzz/corpus/$name") >"$work.log" 2>&1 || {
        echo "   FINDING: see $work.log"
        continue
    }
    grep -E '^stat::number_of_executed_units|^Done' "$work.log" | sed 's/^/   /'
done
