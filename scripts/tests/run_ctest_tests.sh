#!/usr/bin/env bash
# scripts/run_ctest.sh: the memory it gives the tests that declare theirs is 70 % of the machine's
# (the smaller of available and total), and a test that declares more than that still runs.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d -t tarvo-run-ctest-test.XXXXXX)" || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# A build folder of two tests: one declares 5000 MiB, one nothing.
make_folder() {
  local dir="$1" largest="$2"
  mkdir -p "$dir/testing"
  cat >"$dir/CTestTestfile.cmake" <<'TESTS'
add_test(declares_5000 "/bin/sh" "-c" "echo declares_5000 ran")
set_tests_properties(declares_5000 PROPERTIES RESOURCE_GROUPS "memory:5000")
add_test(declares_none "/bin/sh" "-c" "echo declares_none ran")
TESTS
  if [[ -n "$largest" ]]; then echo "$largest" >"$dir/testing/largest_test_memory_mib"; fi
}
slots() { sed -n 's/.*"slots": *\([0-9]*\).*/\1/p' "$1/testing/resource_spec.json"; }

# Case: memory 20 GiB, 10 GiB available; the figures fit: 70 % of 10 GiB = 7168 MiB.
dir="$work/fits"
make_folder "$dir" 5000
printf 'MemTotal: 20971520 kB\nMemFree: 1000 kB\nMemAvailable: 10485760 kB\n' >"$work/meminfo.fits"
if ! (cd "$dir" && TARVO_MEMINFO="$work/meminfo.fits" "$ROOT/scripts/run_ctest.sh" 2 -V) >"$work/fits.log" 2>&1; then
  fail "the run whose figures fit failed:"; cat "$work/fits.log" >&2
fi
[[ "$(slots "$dir")" == 7168 ]] || fail "spec of 20 GiB with 10 GiB available: $(slots "$dir") MiB, not 7168"

# Case: available above total (a container's view) counts as the total: 70 % of 1 GiB = 716 MiB,
# below the largest figure (5000), which the resource file then holds: the test declaring it runs.
dir="$work/small"
make_folder "$dir" 5000
printf 'MemTotal: 1048576 kB\nMemAvailable: 2097152 kB\n' >"$work/meminfo.small"
if ! (cd "$dir" && TARVO_MEMINFO="$work/meminfo.small" "$ROOT/scripts/run_ctest.sh" 2 -V) >"$work/small.log" 2>&1; then
  fail "a test declaring more than 70 % of the machine did not run:"; cat "$work/small.log" >&2
fi
grep -q "declares_5000 ran" "$work/small.log" || fail "the test declaring 5000 MiB on a 1 GiB machine did not run"
grep -q "declares_none ran" "$work/small.log" || fail "the test declaring nothing did not run"
[[ "$(slots "$dir")" == 5000 ]] || fail "spec on a 1 GiB machine with a 5000 MiB test: $(slots "$dir") MiB, not 5000"

# Case: TARVO_TEST_MEMORY_MIB names the figure; one that is not a number is refused.
dir="$work/named"
make_folder "$dir" ""
(cd "$dir" && TARVO_TEST_MEMORY_MIB=6000 "$ROOT/scripts/run_ctest.sh" 1) >"$work/named.log" 2>&1 ||
  { fail "the run with TARVO_TEST_MEMORY_MIB=6000 failed:"; cat "$work/named.log" >&2; }
[[ "$(slots "$dir")" == 6000 ]] || fail "spec with TARVO_TEST_MEMORY_MIB=6000: $(slots "$dir") MiB"
if (cd "$dir" && TARVO_TEST_MEMORY_MIB=6G "$ROOT/scripts/run_ctest.sh" 1) >"$work/bad.log" 2>&1; then
  fail "TARVO_TEST_MEMORY_MIB=6G was taken"
fi
grep -q 'not a number of MiB: "6G"' "$work/bad.log" || fail "TARVO_TEST_MEMORY_MIB=6G: no message naming it"

if ((failures)); then exit 1; fi
echo "run_ctest.sh: all cases passed"
