#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer in its own build folder
# (build-asan) and runs the whole suite; the first report fails the run.
# Usage: scripts/asan.sh [extra ctest arguments]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVO_ASAN_BUILD_DIR:-$ROOT/build-asan}"
source "$ROOT/scripts/jobs.sh"
JOBS="$(tarvo_jobs "${TARVO_ASAN_JOBS:-}")"

# Light optimisation and line tables only: reports keep file and line, and the sanitized build
# (the whole suite, translated code included) compiles in a fraction of the time.
SAN_OPT="-O1 -g1 -DNDEBUG"

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_SANITIZE=address -DTARVO_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$SAN_OPT" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$SAN_OPT" \
  ${TARVO_CMAKE_ARGS:-} ${TARVO_WERROR:+-DTARVO_WERROR=$TARVO_WERROR} >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

# Every test carries the same options itself (cmake/TarvoTesting.cmake), so that a plain ctest in
# the build folder gives this answer too; they are exported here as well, as before.
export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitizers/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
# The console RAM reservation and the runtime's own signal handlers need these. The crash handler
# symbolises on the signal stack: ASan's own per-thread stacks are too small for it, so ASan installs
# none and the handler's (or the thread's) stack is used.
export ASAN_OPTIONS="halt_on_error=1 abort_on_error=1 detect_leaks=1 allow_user_segv_handler=1 use_sigaltstack=0 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
cd "$BUILD_DIR"
"$ROOT/scripts/run_ctest.sh" "$JOBS" "$@"
