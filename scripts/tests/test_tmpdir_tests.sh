#!/usr/bin/env bash
# The test launcher (tarvo_test_tmpdir): each test gets a temporary folder of its own (TMPDIR,
# TEST_TMPDIR), made fresh inside the one it was given, and the folder goes when the test ends,
# whatever it left there (a read-only folder too) and however it ended (a status, a crash, stopped
# from outside, the launcher killed); the launcher ends as the test did. With a build folder,
# every test CTest lists there runs inside the launcher, and listing them leaves the build's
# Testing folder (CTest's log of the last run) alone.
# This test runs outside the launcher: it must see the launcher's own status.
# Usage: test_tmpdir_tests.sh LAUNCHER [BUILD_DIR]
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/tests/script_test.sh"
if (($# < 1)) || [[ ! -x "$1" ]]; then
  echo "usage: $0 LAUNCHER [BUILD_DIR] (the launcher \"${1:-}\" is not a program)" >&2
  exit 2
fi
launcher="$(realpath "$1")"
shift
start_cases test-tmpdir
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

# How a process ended, as its parent sees it: its status, "signal <number>", or "stopped by
# <number>" for one that stopped itself (then it is killed: the case has its answer).
ended() {
  python3 -c 'import os, signal, subprocess, sys
child = subprocess.Popen(sys.argv[1:])
_, how = os.waitpid(child.pid, os.WUNTRACED)
if os.WIFSTOPPED(how):
    print(f"stopped by {os.WSTOPSIG(how)}")
    os.kill(child.pid, signal.SIGKILL)
    os.waitpid(child.pid, 0)
elif os.WIFSIGNALED(how):
    print(f"signal {os.WTERMSIG(how)}")
else:
    print(os.WEXITSTATUS(how))' "$@"
}
# Cases: how the test ends, and how the launcher must end. 148 to 150 are statuses a test may end
# with (128 + SIGTSTP, SIGTTIN, SIGTTOU, which would stop a launcher that raised them), not signals.
for c in "status 0|0" "status 1|1" "status 3|3" "status 77|77" "status 139|139" "status 148|148" \
         "status 149|149" "status 150|150" "status 255|255" "signal SEGV|signal 11" "signal ABRT|signal 6" \
         "signal KILL|signal 9" "signal TERM|signal 15"; do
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

# Cases: the test is stopped from outside while it runs, by a signal to the launcher's process
# group (Ctrl-C) or to the launcher alone (kill PID, a supervisor): the test's group gets it, the
# folder goes, and the launcher ends by that signal. And the launcher killed by SIGKILL (CTest's
# time-out), which no process can catch: the test is stopped and its folder removed all the same.
# The runner adopts what the launcher leaves behind (a child subreaper) and waits for all of it to
# end, so that the folder is looked at after the last of them.
cat >"$work/stop.py" <<'PY'
import os, signal, subprocess, sys
from orphans import adopt_orphans, processes, reap_all
launcher, started, target, sig = sys.argv[1:5]
adopt_orphans()
# The test notes the signal that ends it (in Python: a shell may end without running a trap whose
# signal came as its last child ended). Its own child is started before it says it runs: it is in
# the test's group then.
test = """
import os, signal, subprocess, sys
def ended(number, frame):
    with open(sys.argv[1] + ".trace", "a") as trace:
        trace.write(signal.Signals(number).name[3:] + "\\n")
    sys.exit(1)
for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
    signal.signal(number, ended)
open(os.path.join(os.environ["TMPDIR"], "file"), "w").write("left")
child = subprocess.Popen(["sleep", "600"])
with open(sys.argv[1], "w") as fifo:
    fifo.write(os.environ["TMPDIR"] + " " + str(os.getpid()) + "\\n")
while True:
    signal.pause()
"""
child = subprocess.Popen([launcher, sys.executable, "-c", test, started], start_new_session=True)
with open(started) as fifo:
    folder, test_group = fifo.readline().split()
test_group = int(test_group)
number = getattr(signal, "SIG" + sig)

if target == "tree":
    # As CTest's time-out does: the launcher and every process below it, found by their parents.
    parents = {pid: parent for pid, _, parent, _, _ in processes()}
    tree, grew = {child.pid}, True
    while grew:
        below = {pid for pid, parent in parents.items() if parent in tree} - tree
        grew = bool(below)
        tree |= below
    # Those below first, the launcher last: the test is gone before the keeper learns of it.
    for pid in sorted(tree, key=lambda pid: pid == child.pid):
        try:
            os.kill(pid, number)
        except ProcessLookupError:
            pass  # ended since it was found (the keeper's starter ends at once)
else:
    os.kill(-child.pid if target == "group" else child.pid, number)
_, how = os.waitpid(child.pid, 0)
launcher_end = f"signal {os.WTERMSIG(how)}" if os.WIFSIGNALED(how) else f"status {os.WEXITSTATUS(how)}"

# What the launcher left is adopted here. Its keeper (the one not in the test's group) is waited
# for to its end: after that the test's group must be gone too.
while True:
    others = [pid for pid, _, parent, group, _ in processes() if parent == os.getpid() and group != test_group]
    if not others:
        break
    os.waitpid(others[0], 0)
left = [pid for pid, state, _, group, _ in processes() if group == test_group and state not in ("Z", "X")]
if left:
    print(f"still running: the test's processes {left}", file=sys.stderr)
    os.killpg(test_group, signal.SIGKILL)
reap_all()
print(launcher_end if not left else f"{launcher_end}, the test still running after it")
print(folder)
PY
# Each case: whom the signal goes to and which, how the launcher must end, and the signal the test
# must be asked to end by (the keeper asks with TERM; one killed with its launcher is not asked).
for c in "group TERM|signal 15|TERM" "launcher TERM|signal 15|TERM" "launcher INT|signal 2|INT" \
         "launcher HUP|signal 1|HUP" "launcher KILL|signal 9|TERM" "tree KILL|signal 9|"; do
  IFS='|' read -r how want asked <<<"$c"
  rm -f "$work/started" "$work/started.trace"
  mkfifo "$work/started"
  # shellcheck disable=SC2086 # the case's words
  { read -r status; read -r dir; } < <(TMPDIR="$parent" PYTHONPATH="$ROOT/scripts/tests" python3 -B "$work/stop.py" "$launcher" "$work/started" $how \
    </dev/null 2>"$work/err")
  [[ "$status" == "$want" ]] || fail "a test stopped by \"$how\": the launcher ended with $status, not $want: $(cat "$work/err")"
  [[ -n "$dir" && ! -e "$dir" ]] || fail "a test stopped by \"$how\" left its temporary folder \"$dir\": $(ls -A "$parent")"
  [[ "$(cat "$work/started.trace" 2>/dev/null)" == "$asked" ]] ||
    fail "a test stopped by \"$how\" was not asked to end by ${asked:+SIG}${asked:-no signal} before its folder went"
  [[ -z "$(ls -A "$parent")" ]] || fail "a test stopped by \"$how\" left in $parent: $(ls -A "$parent")"
done

# Case: without TMPDIR the folder is made in /tmp.
TMPDIR= NOTES="$work/notes" "$launcher" "$work/test.sh" status 0
read -r dir <"$work/notes"
[[ "$dir" == /tmp/tarvo-test.* && ! -e "$dir" ]] || fail "without TMPDIR the test's folder was \"$dir\", not a new one in /tmp, gone after"

# Case: a TMPDIR that is not there: the launcher says so and the test does not run.
rm -f "$work/notes"
status="$(TMPDIR="$work/absent" NOTES="$work/notes" ended "$launcher" "$work/test.sh" status 0 2>"$work/err")"
[[ "$status" == 1 && ! -e "$work/notes" ]] || fail "with a TMPDIR that is not there the launcher ended with $status"
grep -q "cannot make a temporary folder in $work/absent" "$work/err" ||
  fail "with a TMPDIR that is not there the launcher did not say so: $(cat "$work/err")"

# Case: every test of the build runs inside the launcher (this one excepted, named by its own
# command), and listing them writes nothing into the build's Testing folder.
if (($#)); then
  build="$1"
  log="$build/Testing/Temporary/LastTest.log"
  before="$(cat "$log" 2>/dev/null | md5sum) $(stat -c %Y.%y "$log" 2>/dev/null)"
  if ! python3 "$ROOT/scripts/ctest_list.py" "$build" >"$work/tests.json" 2>"$work/err"; then
    fail "the tests of $build could not be listed: $(cat "$work/err")"
  else
    outside="$(python3 - "$work/tests.json" "$launcher" "${BASH_SOURCE[0]}" <<'PY'
import json, os, sys
launcher, this = os.path.realpath(sys.argv[2]), os.path.realpath(sys.argv[3])
tests = json.load(open(sys.argv[1])).get("tests", [])
print(len(tests))
for test in tests:
    words = [os.path.realpath(word) for word in test.get("command", [])]
    if launcher not in words and this not in words:
        print(test["name"])
PY
)"
    count="$(head -n 1 <<<"$outside")"
    ((count > 0)) || fail "ctest lists no tests in $build"
    if [[ -n "$(tail -n +2 <<<"$outside")" ]]; then
      fail "of the $count tests of $build, these do not run inside $launcher: $(tail -n +2 <<<"$outside" | head -n 20)"
    fi
  fi
  after="$(cat "$log" 2>/dev/null | md5sum) $(stat -c %Y.%y "$log" 2>/dev/null)"
  [[ "$before" == "$after" ]] || fail "listing the tests of $build changed CTest's log of the last run, $log"
fi

end_of_cases tarvo_test_tmpdir
