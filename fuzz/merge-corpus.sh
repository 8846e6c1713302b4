#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Keeps in corpus/NAME only the inputs of a long run (fuzz/run-long.sh) that add coverage, so the
# short runs start where the long ones ended.   fuzz/merge-corpus.sh [NAME...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz/fuzz
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    names=(read-directory parse-catalogue load-arrangement user-package pkg-firmware
           frame-check download-reply report-reply)
fi
for name in "${names[@]}"; do
    found=$build/long/$name/corpus
    [ -d "$found" ] || { echo "no long run of $name"; continue; }
    mkdir -p "$root/fuzz/corpus/$name"
    "$build/fuzz-$name" -merge=1 -rss_limit_mb=2048 "$root/fuzz/corpus/$name" "$found" 2>&1 |
        grep -E '^MERGE-OUTER: [0-9]+ new files' || true
done
