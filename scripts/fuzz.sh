#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in their own build folder (build-fuzz) and runs each on its seed corpus.
# Usage: scripts/fuzz.sh [RUNS | SECONDSs] [target...]
#   RUNS      inputs per target (default 300: the short run CI makes)
#   SECONDSs  time per target instead, for example 3600s
#   target    names as in fuzz/corpus (default: all of them but those in TARVO_FUZZ_SKIP,
#             a space-separated list)
# New inputs that reach new code go to build-fuzz/corpus/<target>; a crashing input is written
# to build-fuzz/artifacts/<target>/ and fails the run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVO_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
source "$ROOT/scripts/jobs.sh"
JOBS="$(tarvo_jobs "${TARVO_FUZZ_JOBS:-}")"
CC="${TARVO_FUZZ_CC:-clang-14}"
CXX="${TARVO_FUZZ_CXX:-clang++-14}"

budget="${1:-300}"
shift || true
if [[ "$budget" =~ ^([0-9]+)s$ ]]; then
  limit=(-max_total_time="${BASH_REMATCH[1]}")
elif [[ "$budget" =~ ^[0-9]+$ ]]; then
  # A fixed seed: the same inputs on every run of a given tree.
  limit=(-runs="$budget" -seed=1)
else
  echo "usage: $0 [RUNS | SECONDSs] [target...]" >&2
  exit 2
fi
targets=("$@")
if ((${#targets[@]} == 0)); then
  for d in "$ROOT"/fuzz/corpus/*/; do
    name="$(basename "$d")"
    [[ " ${TARVO_FUZZ_SKIP:-} " == *" $name "* ]] || targets+=("$name")
  done
fi

SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" ${TARVO_CMAKE_ARGS:-} \
  ${TARVO_WERROR:+-DTARVO_WERROR=$TARVO_WERROR} >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]/#/fuzz_}"

# Leaks of third-party libraries only (the SVG renderer's caches among them) are suppressed.
export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizers/lsan.supp ${LSAN_OPTIONS:-}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
# Readers that take files get them in a scratch folder: in memory when the system has one.
if [[ -z "${TMPDIR:-}" && -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
# Each target runs on its own: several at once (TARVO_FUZZ_PARALLEL, 4 by default, each may take
# up to 3 GB), each with its own log; the results are printed in the targets' order.
run_target() {
  local t="$1" exe="$BUILD_DIR/fuzz/fuzz_$1" work="$BUILD_DIR/corpus/$1" artifacts="$BUILD_DIR/artifacts/$1/"
  mkdir -p "$work" "$artifacts"
  # Inputs as long as the largest seed: the seeds of huge and deeply nested files are not cut.
  local max_len=65536 seed seed_size
  for seed in "$ROOT/fuzz/corpus/$t"/*; do
    [[ -f "$seed" ]] || continue
    seed_size=$(stat -c %s "$seed")
    if ((seed_size > max_len)); then max_len=$seed_size; fi
  done
  # The seed corpus in the tree is read only; what the run adds stays in the build folder.
  local rc=0
  "$exe" "${limit[@]}" -max_len="$max_len" -timeout=20 -rss_limit_mb=3072 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$work" "$ROOT/fuzz/corpus/$t" 2>"$BUILD_DIR/fuzz_$t.log" || rc=$?
  echo "$rc" >"$BUILD_DIR/fuzz_$t.status"
}
parallel="${TARVO_FUZZ_PARALLEL:-4}"
running=0
for t in "${targets[@]}"; do
  rm -f "$BUILD_DIR/fuzz_$t.status"
  if ((running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait || true
status=0
for t in "${targets[@]}"; do
  echo "== fuzz_$t (${budget})"
  rc="$(cat "$BUILD_DIR/fuzz_$t.status" 2>/dev/null || echo missing)"
  if [[ "$rc" != 0 ]]; then
    tail -n 60 "$BUILD_DIR/fuzz_$t.log"
    echo "fuzz_$t failed (status $rc)"
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$BUILD_DIR/fuzz_$t.log" || true
done
exit $status
