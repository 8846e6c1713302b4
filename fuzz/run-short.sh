#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Configures and builds the fuzz preset (clang, ASan, UBSan, libFuzzer), then runs every fuzz
# target for a short bounded time (TESSELER_FUZZ_SECONDS, 20 by default) through ctest.
# Exit status: non-zero when the build fails or any target makes a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${TESSELER_FUZZ_SECONDS:-20}
cmake --preset fuzz -DTESSELER_FUZZ_SECONDS="$seconds" >/dev/null
targets=(tesseler_fuzz_seeds fuzz-read-directory fuzz-parse-catalogue fuzz-load-arrangement
         fuzz-user-package fuzz-pkg-firmware fuzz-frame-check fuzz-download-reply fuzz-report-reply
         fuzz-history)
cmake --build --preset fuzz --target "${targets[@]}"
# Each fuzzer is one process on one core: as many at once as there are cores.
ctest --preset fuzz -L fuzz --parallel "$(nproc)"
