#!/usr/bin/env bash
# cmake/test_tmpdir.sh: each test gets a temporary folder of its own (TMPDIR, TEST_TMPDIR), made
# fresh inside the one it was given, and the folder goes when the test ends, whatever it left
# there (a read-only folder too) and however it ended (a status, a crash, stopped from outside);
# the test's status and signal are the launcher's. With a build folder (BUILD_DIR), every test
# CTest lists there runs inside the launcher.
# Usage: test_tmpdir_tests.sh [BUILD_DIR]
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/tests/script_test.sh"
start_cases test-tmpdir
launcher="$ROOT/cmake/test_tmpdir.sh"
parent="$work/tmp"
mkdir -p "$parent"

# The test the launcher runs: notes its TMPDIR, TEST_TMPDIR and what the folder held at its start,
# fills it (a read-only folder with a file in it among what it leaves), then ends as asked: with a
# status, or by a signal it sends itself.
cat >"$work/test.sh" <<'TEST'
#!/bin/sh
{ echo "$TMPDIR"; echo "$TEST_TMPDIR"; ls -A "$TMPDIR" | wc -l; } >"$NOTES"
mkdir "$TMPDIR/closed" && echo left >"$TMPDIR/closed/file" && chmod 500 "$TMPDIR/closed"
echo left >"$TMPDIR/file"
case $1 in
  status) exit "$2" ;;
  signal) kill -s "$2" $$ ;;
esac
TEST
chmod +x "$work/test.sh"

# How a process ended, as its parent sees it: its status, or "signal <number>".
ended() {
  python3 -c 'import subprocess, sys
r = subprocess.run(sys.argv[1:])
print(f"signal {-r.returncode}" if r.returncode < 0 else r.returncode)' "$@"
}
# Cases: how the test ends, and how the launcher must end.
for c in "status 0|0" "status 3|3" "status 77|77" "signal SEGV|signal 11" "signal ABRT|signal 6"; do
  IFS='|' read -r how want <<<"$c"
  rm -f "$work/notes"
  # shellcheck disable=SC2086 # the case's words
  status="$(cd "$work" && TMPDIR="$parent" NOTES="$work/notes" ended "$launcher" "$work/test.sh" $how 2>"$work/err")"
  [[ "$status" == "$want" ]] || fail "a test ending with \"$how\": the launcher ended with $status, not $want: $(cat "$work/err")"
  { read -r dir; read -r test_dir; read -r count; } <"$work/notes" 2>/dev/null || dir="" test_dir="" count=""
  [[ "$dir" == "$parent"/tarvo-test.* ]] || fail "a test ending with \"$how\" had TMPDIR \"$dir\", not a folder inside $parent"
  [[ "$test_dir" == "$dir" ]] || fail "a test ending with \"$how\" had TEST_TMPDIR \"$test_dir\", not its TMPDIR $dir"
  [[ "$count" == 0 ]] || fail "a test ending with \"$how\" found $count entries in its new TMPDIR"
  [[ -z "$(ls -A "$parent")" ]] || fail "a test ending with \"$how\" left in $parent: $(ls -A "$parent")"
done

# Case: the test is stopped from outside (CTest's time-out or Ctrl-C signals the test's process
# group) while it runs: the folder goes and the launcher ends by that signal.
mkfifo "$work/started"
TMPDIR="$parent" setsid "$launcher" sh -c 'echo left >"$TMPDIR/file"; echo "$TMPDIR" >"$0"; exec sleep 600' "$work/started" \
  </dev/null >/dev/null 2>"$work/err" &
launched=$!
read -r dir <"$work/started"
kill -s TERM -- "-$launched"
wait "$launched"
status=$?
((status == 143)) || fail "a test stopped by SIGTERM: the launcher ended with status $status, not 143: $(cat "$work/err")"
[[ -n "$dir" && ! -e "$dir" ]] || fail "a test stopped by SIGTERM left its temporary folder \"$dir\": $(ls -A "$parent")"

# Case: without TMPDIR the folder is made in /tmp.
TMPDIR= NOTES="$work/notes" "$launcher" "$work/test.sh" status 0
read -r dir <"$work/notes"
[[ "$dir" == /tmp/tarvo-test.* && ! -e "$dir" ]] || fail "without TMPDIR the test's folder was \"$dir\", not a new one in /tmp, gone after"

# Case: every test of the build runs inside the launcher.
if (($#)); then
  if ! (cd "$1" && ctest --show-only=json-v1) >"$work/tests.json" 2>"$work/err"; then
    fail "ctest could not list the tests of $1: $(cat "$work/err")"
  else
    outside="$(python3 - "$work/tests.json" "$launcher" <<'PY'
import json, os, sys
launcher = os.path.realpath(sys.argv[2])
tests = json.load(open(sys.argv[1])).get("tests", [])
print(len(tests))
for test in tests:
    if not any(os.path.realpath(word) == launcher for word in test.get("command", [])):
        print(test["name"])
PY
)"
    count="$(head -n 1 <<<"$outside")"
    ((count > 0)) || fail "ctest lists no tests in $1"
    if [[ -n "$(tail -n +2 <<<"$outside")" ]]; then
      fail "of the $count tests of $1, these do not run inside cmake/test_tmpdir.sh: $(tail -n +2 <<<"$outside" | head -n 20)"
    fi
  fi
fi

end_of_cases test_tmpdir.sh
