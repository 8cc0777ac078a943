#!/usr/bin/env bash
# Sets up, builds and runs the program. Arguments are passed to the program.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVO_BUILD_DIR:-$ROOT/build}"
TARVO_SETUP_RUNTIME=1 "$ROOT/scripts/setup.sh"
cmake --build "$BUILD_DIR" --target PondPanicTarvoed
cd "$ROOT"
exec "$BUILD_DIR/src/main/PondPanicTarvoed" "$@"
