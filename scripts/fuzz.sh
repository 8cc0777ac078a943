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
JOBS="${TARVO_FUZZ_JOBS:-4}"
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
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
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
status=0
for t in "${targets[@]}"; do
  exe="$BUILD_DIR/fuzz/fuzz_$t"
  work="$BUILD_DIR/corpus/$t"
  artifacts="$BUILD_DIR/artifacts/$t/"
  mkdir -p "$work" "$artifacts"
  echo "== fuzz_$t (${budget})"
  # Inputs as long as the largest seed: the seeds of huge and deeply nested files are not cut.
  max_len=65536
  for seed in "$ROOT/fuzz/corpus/$t"/*; do
    [[ -f "$seed" ]] || continue
    seed_size=$(stat -c %s "$seed")
    if ((seed_size > max_len)); then max_len=$seed_size; fi
  done
  # The seed corpus in the tree is read only; what the run adds stays in the build folder.
  if ! "$exe" "${limit[@]}" -max_len="$max_len" -timeout=20 -rss_limit_mb=3072 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$work" "$ROOT/fuzz/corpus/$t" 2>"$BUILD_DIR/fuzz_$t.log"; then
    tail -n 60 "$BUILD_DIR/fuzz_$t.log"
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$BUILD_DIR/fuzz_$t.log" || true
done
exit $status
