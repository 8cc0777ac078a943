#!/usr/bin/env bash
# Runs CTest in the current build folder for the test scripts, with their shared limits: a test
# still running after TARVO_TEST_TIMEOUT seconds (600 by default) is stopped, reported by name
# and fails the run (a hang is a fault; it is never run again in the hope that it passes).
# Every test declares the memory one of its processes needs (TARVO_TEST_MEMORY in
# cmake/TarvoTesting.cmake, "memory" slots of 1 MiB); CTest starts a test only while its figure
# fits beside those of the tests running, in the memory this script gives it: 70 % of what the
# machine has available (TARVO_TEST_MEMORY_MIB sets another figure), never less than the largest
# single figure, so that every test still runs (alone, on a machine smaller than it needs).
# Usage: scripts/run_ctest.sh <jobs> [ctest arguments]
set -euo pipefail
jobs="$1"
shift

memory_mib="${TARVO_TEST_MEMORY_MIB:-}"
if [[ -z "$memory_mib" ]]; then
  # The smaller of what is available now and what the machine has.
  memory_mib="$(awk '/^MemTotal:/ { total = $2 } /^MemAvailable:/ { avail = $2 }
                     END { if (avail == "" || avail > total) avail = total; printf "%d", avail * 0.7 / 1024 }' \
                  "${TARVO_MEMINFO:-/proc/meminfo}")"
fi
if [[ ! "$memory_mib" =~ ^[0-9]+$ ]]; then
  echo "run_ctest.sh: the memory for the tests is not a number of MiB: \"$memory_mib\"" >&2
  exit 2
fi
# The build writes its largest figure (a folder configured before there were figures has none).
largest=0
if [[ -f testing/largest_test_memory_mib ]]; then
  read -r largest <testing/largest_test_memory_mib
fi
if ((memory_mib < largest)); then
  memory_mib=$largest
fi
mkdir -p testing
spec="$PWD/testing/resource_spec.json"
cat >"$spec" <<EOF
{
  "version": { "major": 1, "minor": 0 },
  "local": [ { "memory": [ { "id": "0", "slots": $memory_mib } ] } ]
}
EOF
echo "run_ctest.sh: $jobs jobs, $memory_mib MiB of memory for the tests"
exec ctest --output-on-failure -j "$jobs" --timeout "${TARVO_TEST_TIMEOUT:-600}" --resource-spec-file "$spec" "$@"
