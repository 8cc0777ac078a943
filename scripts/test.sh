#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVO_BUILD_DIR:-$ROOT/build}"
source "$ROOT/scripts/jobs.sh"
JOBS="$(tarvo_jobs)"
"$ROOT/scripts/setup.sh"
cmake --build "$BUILD_DIR" -j "$JOBS"
cd "$BUILD_DIR"
"$ROOT/scripts/run_ctest.sh" "$JOBS" "$@"
