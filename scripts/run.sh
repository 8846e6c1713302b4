#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Builds the program and opens its window. Without a display it says so and shows the user's
# arrangement of the embedded factory data with `tesseler list` instead.
# TESSELER_BUILD_DIR names a build that is already made (tests use it); nothing is built then.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TESSELER_BUILD_DIR:-}"
if [ -z "$build" ]; then
    # Build output goes to stderr so that the arrangement listing alone reaches stdout.
    ./scripts/build.sh default >&2
    build=build/default
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    exec "$build/source/app/preset-tesseler" "$@"
fi
echo "run.sh: no display available (neither DISPLAY nor WAYLAND_DISPLAY is set);" \
    "showing the arrangement with 'tesseler list' instead." >&2
exec "$build/source/cli/tesseler" "$@" list
