#!/usr/bin/env bash
# Builds every test binary whose code starts threads or shares locks with ThreadSanitizer in its
# own build folder (build-tsan) and runs their tests through CTest (so each keeps its environment:
# lavapipe, Xvfb). The crash handler's tests stay out: their handler symbolises inside the signal
# by design. Usage: scripts/tsan.sh [extra ctest arguments]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVO_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
source "$ROOT/scripts/jobs.sh"
JOBS="$(tarvo_jobs "${TARVO_TSAN_JOBS:-}")"
# The console OS layer, the runtime's save/mod/start threads and shared tables, input devices, the
# UI's event queue and contexts, the rendering interface, every renderer queue and worker, and
# the program (audio output, the Gfx thread).
FAMILIES='^(ostrel_.*|tarvo_(save|mods|startup|core|registry|config|input|pak|kill)_tests|tarvoui_.*|varne_.*|qx64_.*|pondpanic_.*|n64tarvo_tests)$'
EXCLUDED='^(platform_crash_tests)$'

# Light optimisation and line tables only: reports keep file and line, and the sanitized build
# (the whole suite, translated code included) compiles in a fraction of the time.
SAN_OPT="-O1 -g1 -DNDEBUG"

# Configured every time (cheap when nothing changed) so that new test targets are known.
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_SANITIZE=thread -DTARVO_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$SAN_OPT" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$SAN_OPT" \
  ${TARVO_CMAKE_ARGS:-} ${TARVO_WERROR:+-DTARVO_WERROR=$TARVO_WERROR} >/dev/null

mapfile -t targets < <(ninja -C "$BUILD_DIR" -t targets all | sed -n 's/^\([a-z0-9_]*_tests\): phony$/\1/p' |
  grep -E "$FAMILIES" | grep -vE "$EXCLUDED" | sort -u)
if ((${#targets[@]} == 0)); then
  echo "tsan.sh: no test targets found in $BUILD_DIR" >&2
  exit 1
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${targets[@]}"

# Every test carries the same options itself (cmake/TarvoTesting.cmake), so that a plain ctest in
# the build folder gives this answer too.
# concurrentqueue orders its slots with atomic_thread_fence, which the sanitizer does not model:
# the accesses inside the queue itself are suppressed (everything around it is still checked).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/scripts/sanitizers/tsan.supp ${TSAN_OPTIONS:-}"
regex="^($(IFS='|'; echo "${targets[*]}"))\\."
cd "$BUILD_DIR"
"$ROOT/scripts/run_ctest.sh" "$JOBS" -R "$regex" "$@"
