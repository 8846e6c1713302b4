#!/usr/bin/env bash
# Builds the program and shows the user's arrangement of the embedded factory data.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh default >/dev/null
exec ./build/default/source/cli/tesseler list "$@"
