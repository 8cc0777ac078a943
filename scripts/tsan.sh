#!/usr/bin/env bash
# Builds the thread tests of the console OS layer and of the renderer's queues with
# ThreadSanitizer in their own build folder (build-tsan) and runs them. Usage: scripts/tsan.sh [extra gtest arguments]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVO_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
JOBS="${TARVO_TSAN_JOBS:-4}"
TARGETS=(ostrel_thread_tests ostrel_event_tests qx64_app_queue_tests qx64_app_interpolation_tests qx64_texture_cache_thread_tests)

# Configured every time (cheap when nothing changed) so that new test targets are known.
# -Wno-tsan: concurrentqueue's fences are not modelled by the sanitizer; its atomics are.
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread -Wno-tsan" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" ${TARVO_CMAKE_ARGS:-} >/dev/null

built=()
for t in "${TARGETS[@]}"; do
  if ninja -C "$BUILD_DIR" -t query "$t" >/dev/null 2>&1; then built+=("$t"); fi
done
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${built[@]}"

# concurrentqueue orders its slots with atomic_thread_fence, which the sanitizer does not model:
# the accesses inside the queue itself are suppressed (everything around it is still checked).
SUPP="$BUILD_DIR/tsan.supp"
printf 'race:moodycamel::ConcurrentQueue\n' > "$SUPP"
# halt_on_error makes the first race fail the run; second_deadlock_stack helps reading reports.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$SUPP ${TSAN_OPTIONS:-}"
status=0
for t in "${built[@]}"; do
  exe="$(find "$BUILD_DIR" -type f -name "$t" -perm -u+x | head -n 1)"
  echo "== $t (ThreadSanitizer)"
  "$exe" --gtest_brief=1 "$@" || status=1
done
exit $status
