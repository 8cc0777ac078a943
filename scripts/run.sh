#!/usr/bin/env bash
# Sets up, builds and runs the program. Arguments are passed to the program.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVO_BUILD_DIR:-$ROOT/build}"
source "$ROOT/scripts/jobs.sh"
JOBS="$(tarvo_jobs)"
TARVO_SETUP_RUNTIME=1 "$ROOT/scripts/setup.sh"
# The program target brings its two commands, pondpanic_error_box and pondpanic_rom_hash.
cmake --build "$BUILD_DIR" -j "$JOBS" --target PondPanicTarvoed
# Started from the caller's folder, so relative paths given to it (--input) mean what they say;
# the program itself moves to the folder that holds its built assets.
exec "$BUILD_DIR/src/main/PondPanicTarvoed" "$@"
