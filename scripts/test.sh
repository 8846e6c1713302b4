#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Builds one preset (default: "default") and runs every test of it; further arguments go to ctest
# (scripts/test.sh default -L alsa-vm).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift $(($# > 0))
./scripts/build.sh "$preset"
ctest --preset "$preset" --parallel "$(nproc)" "$@"
