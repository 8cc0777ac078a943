#!/usr/bin/env bash
# Builds the console OS layer's thread tests with ThreadSanitizer in their own build folder
# (build-tsan) and runs them. Usage: scripts/tsan.sh [extra gtest arguments]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVO_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
JOBS="${TARVO_TSAN_JOBS:-4}"
TARGETS=(ostrel_thread_tests ostrel_event_tests)

if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread -Wno-tsan" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" ${TARVO_CMAKE_ARGS:-}
fi

built=()
for t in "${TARGETS[@]}"; do
  if ninja -C "$BUILD_DIR" -t query "$t" >/dev/null 2>&1; then built+=("$t"); fi
done
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${built[@]}"

# halt_on_error makes the first race fail the run; second_deadlock_stack helps reading reports.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0
for t in "${built[@]}"; do
  exe="$(find "$BUILD_DIR" -type f -name "$t" -perm -u+x | head -n 1)"
  echo "== $t (ThreadSanitizer)"
  "$exe" --gtest_brief=1 "$@" || status=1
done
exit $status
