#!/usr/bin/env bash
# Runs CTest in the current build folder for the test scripts, with their shared limits: a test
# still running after TARVO_TEST_TIMEOUT seconds (600 by default) is stopped, reported by name
# and fails the run (a hang is a fault; it is never run again in the hope that it passes).
# Usage: scripts/run_ctest.sh <jobs> [ctest arguments]
set -euo pipefail
jobs="$1"
shift
exec ctest --output-on-failure -j "$jobs" --timeout "${TARVO_TEST_TIMEOUT:-600}" "$@"
