#!/usr/bin/env bash
# scripts/run_ctest.sh: the memory it gives the tests that declare theirs is 70 % of the machine's
# (the smaller of available and total, and of what a control group's memory limit leaves), and a
# test that declares more than that still runs, from any folder of any build.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/tests/script_test.sh"
start_cases run-ctest
# What the caller's run set for itself (TARVO_TEST_MEMORY_MIB=8000 ./scripts/test.sh) is not this
# test's: each case names the figures it gives.
unset TARVO_TEST_MEMORY_MIB TARVO_MEMINFO TARVO_CGROUP_MOUNT TARVO_PROC_CGROUP TARVO_TEST_TIMEOUT
# No memory limit of the machine's own control group changes the figures (the cgroup cases below
# name theirs).
mkdir -p "$work/no_cgroup_limit"
export TARVO_MEMORY_CGROUP="$work/no_cgroup_limit"

# A build folder of two tests: one declares 5000 MiB, one nothing; with <largest>, also the
# figure file that earlier configurations wrote (the script no longer needs it).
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

# Case: a build with no figure file (one configured before the figures were written), and a
# subfolder of a build, which holds the 5000 MiB test while the file is at the build's root:
# on a 1 GiB machine the test declaring 5000 MiB still runs.
printf 'MemTotal: 1048576 kB\nMemAvailable: 1048576 kB\n' >"$work/meminfo.1g"
make_folder "$work/no_file" ""
root="$work/root"
mkdir -p "$root/testing" "$root/sub"
echo 5000 >"$root/testing/largest_test_memory_mib"
cat >"$root/CTestTestfile.cmake" <<'TESTS'
add_test(at_the_root "/bin/sh" "-c" "echo at_the_root ran")
subdirs("sub")
TESTS
make_folder "$root/sub" ""
for dir in "$work/no_file" "$root/sub"; do
  name="${dir#"$work"/}"
  log="$work/${name//\//_}.log"
  if ! (cd "$dir" && TARVO_MEMINFO="$work/meminfo.1g" "$ROOT/scripts/run_ctest.sh" 2 -V) >"$log" 2>&1; then
    fail "$name: a test declaring more than 70 % of the machine did not run:"; cat "$log" >&2
  fi
  grep -q "declares_5000 ran" "$log" || fail "$name: the test declaring 5000 MiB on a 1 GiB machine did not run"
  [[ "$(slots "$dir")" == 5000 ]] || fail "$name: spec on a 1 GiB machine with a 5000 MiB test: $(slots "$dir") MiB, not 5000"
done

# Case: the memory limit of a control group, v2 (memory.max, memory.current, memory.stat's
# inactive_file) or v1 (memory.limit_in_bytes, memory.usage_in_bytes, memory.stat's
# total_inactive_file): the room it leaves counts where it is below the machine's 40 GiB
# available (70 % of 40 GiB = 28672 MiB), never below the largest figure. Each line: name,
# expected MiB, then the group's files as file=content (printf %b escapes).
printf 'MemTotal: 67108864 kB\nMemAvailable: 41943040 kB\n' >"$work/meminfo.40g"
GiB=1073741824
while read -r name expected files; do
  dir="$work/cgroup_$name"
  make_folder "$dir" ""
  mkdir -p "$dir/group"
  for entry in $files; do
    printf '%b\n' "${entry#*=}" >"$dir/group/${entry%%=*}"
  done
  if ! (cd "$dir" && TARVO_MEMINFO="$work/meminfo.40g" TARVO_MEMORY_CGROUP="$dir/group" "$ROOT/scripts/run_ctest.sh" 1) \
    >"$work/cgroup_$name.log" 2>&1; then
    fail "cgroup $name: the run failed:"; cat "$work/cgroup_$name.log" >&2
  fi
  [[ "$(slots "$dir")" == "$expected" ]] || fail "cgroup $name: spec of $(slots "$dir") MiB, not $expected"
done <<CASES
v2_limit_less_usage      7168  memory.max=$((12 * GiB)) memory.current=$((3 * GiB)) memory.stat=anon\\x205\\ninactive_file\\x20$GiB
v2_limit_without_usage   7168  memory.max=$((10 * GiB))
v2_max_is_no_limit       28672 memory.max=max memory.current=$((3 * GiB))
v2_limit_above_available 28672 memory.max=$((64 * GiB)) memory.current=$GiB
v2_room_below_the_figure 5000  memory.max=$((2 * GiB)) memory.current=$((GiB + GiB / 2))
v2_usage_over_the_limit  5000  memory.max=$((2 * GiB)) memory.current=$((3 * GiB))
v1_limit_less_usage      7168  memory.limit_in_bytes=$((12 * GiB)) memory.usage_in_bytes=$((4 * GiB)) memory.stat=inactive_file\\x20$GiB\\ntotal_inactive_file\\x20$((2 * GiB))
v1_unlimited             28672 memory.limit_in_bytes=9223372036854771712 memory.usage_in_bytes=$GiB
CASES
dir="$work/cgroup_bad"
make_folder "$dir" ""
mkdir -p "$dir/group"
echo 12G >"$dir/group/memory.max"
if (cd "$dir" && TARVO_MEMINFO="$work/meminfo.40g" TARVO_MEMORY_CGROUP="$dir/group" "$ROOT/scripts/run_ctest.sh" 1) \
  >"$work/cgroup_bad.log" 2>&1; then
  fail "a memory.max of 12G was taken"
fi
grep -q 'memory limit in .*group is not a number of bytes or "max": "12G"' "$work/cgroup_bad.log" ||
  fail "memory.max of 12G: no message naming it"

# Case: the groups above this process's own, as /proc/self/cgroup names it under the control
# groups' mount: a limit on any of them bounds the figure (a container's limit is often set on a
# parent of the group the process runs in), the least room counting; nothing above the mount
# counts. Each line: name, expected MiB, the process's cgroup lines (printf %b), then the files
# under the mount as path=content; 40 GiB available on the machine.
while read -r name expected groups files; do
  dir="$work/tree_$name"
  make_folder "$dir" ""
  mkdir -p "$dir/mount"
  printf '%b\n' "$groups" >"$dir/proc_cgroup"
  for entry in $files; do
    mkdir -p "$(dirname "$dir/mount/${entry%%=*}")"
    printf '%b\n' "${entry#*=}" >"$dir/mount/${entry%%=*}"
  done
  if ! (cd "$dir" && env -u TARVO_MEMORY_CGROUP TARVO_MEMINFO="$work/meminfo.40g" TARVO_CGROUP_MOUNT="$dir/mount" \
          TARVO_PROC_CGROUP="$dir/proc_cgroup" "$ROOT/scripts/run_ctest.sh" 1) >"$work/tree_$name.log" 2>&1; then
    fail "cgroup tree $name: the run failed:"; cat "$work/tree_$name.log" >&2
  fi
  [[ "$(slots "$dir")" == "$expected" ]] || fail "cgroup tree $name: spec of $(slots "$dir") MiB, not $expected"
done <<CASES
v2_limit_on_the_parent_only  8601  0::/machine/ci/job  cgroup.controllers=memory machine/memory.max=$((12 * GiB)) machine/ci/memory.max=max machine/ci/job/memory.max=max machine/ci/job/memory.current=$GiB
v2_parent_below_own_limit    7168  0::/machine/job     cgroup.controllers=memory machine/memory.max=$((10 * GiB)) machine/job/memory.max=$((16 * GiB))
v2_own_below_parent_limit    7884  0::/machine/job     cgroup.controllers=memory machine/memory.max=$((16 * GiB)) machine/job/memory.max=$((11 * GiB))
v2_parent_usage_counts       8601  0::/box/job         cgroup.controllers=memory box/memory.max=$((14 * GiB)) box/memory.current=$((2 * GiB)) box/job/memory.max=max box/job/memory.current=$GiB
v2_group_mounted_at_the_root 7884  0::/outside/job     cgroup.controllers=memory memory.max=$((11 * GiB))
v2_nothing_above_the_mount   28672 0::/job             cgroup.controllers=memory job/memory.max=max ../memory.max=$((8 * GiB))
v1_limit_on_the_parent_only  9318  12:cpu,cpuacct:/lxc/box\\n4:memory:/lxc/box/inner\\n0::/  memory/lxc/memory.limit_in_bytes=$((13 * GiB)) memory/lxc/box/memory.limit_in_bytes=9223372036854771712 memory/lxc/box/inner/memory.limit_in_bytes=9223372036854771712
CASES

# Case: several tests whose figures differ, on a 1 GiB machine: the floor is the largest figure
# (5000), not their sum; every test runs.
dir="$work/several"
mkdir -p "$dir"
cat >"$dir/CTestTestfile.cmake" <<'TESTS'
add_test(declares_3000 "/bin/sh" "-c" "echo declares_3000 ran")
set_tests_properties(declares_3000 PROPERTIES RESOURCE_GROUPS "memory:3000")
add_test(declares_5000 "/bin/sh" "-c" "echo declares_5000 ran")
set_tests_properties(declares_5000 PROPERTIES RESOURCE_GROUPS "memory:5000")
add_test(declares_2000 "/bin/sh" "-c" "echo declares_2000 ran")
set_tests_properties(declares_2000 PROPERTIES RESOURCE_GROUPS "memory:2000")
TESTS
if ! (cd "$dir" && TARVO_MEMINFO="$work/meminfo.1g" "$ROOT/scripts/run_ctest.sh" 2 -V) >"$work/several.log" 2>&1; then
  fail "tests of several figures on a 1 GiB machine did not all run:"; cat "$work/several.log" >&2
fi
for figure in 3000 5000 2000; do
  grep -q "declares_$figure ran" "$work/several.log" || fail "the test declaring $figure MiB did not run"
done
[[ "$(slots "$dir")" == 5000 ]] || fail "spec on a 1 GiB machine with tests of 3000, 5000, 2000 MiB: $(slots "$dir") MiB, not 5000"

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

# Case: the run's tests make their temporary folders in one of the run's own, which goes when the
# run ends, also where a test could not remove what it made (one stopped by its time-out) and
# where the run failed; the status is CTest's.
dir="$work/tmp_root"
mkdir -p "$dir" "$work/given"
cat >"$dir/CTestTestfile.cmake" <<TESTS
add_test(leaves_a_folder "/bin/sh" "-c" "mkdir \"\\\$TMPDIR/left\" && echo \"\\\$TMPDIR\" >$work/seen && stat -c '%a %u' \"\\\$TMPDIR\" >$work/seen_mode")
add_test(fails "/bin/sh" "-c" "exit 1")
TESTS
(cd "$dir" && umask 022 && TMPDIR="$work/given" TARVO_MEMINFO="$work/meminfo.1g" "$ROOT/scripts/run_ctest.sh" 1) \
  >"$work/tmp_root.log" 2>&1
status=$?
# CTest ends with 8 when a test failed.
((status == 8)) || fail "a run with a failing test ended with status $status, not CTest's 8"
# Made fresh by mktemp: only this user may enter it, whatever the umask (a folder named after the
# process id, made with mkdir, is open to all and may be another's already).
[[ "$(cat "$work/seen_mode" 2>/dev/null)" == "700 $(id -u)" ]] ||
  fail "the run's temporary folder had mode and owner \"$(cat "$work/seen_mode" 2>/dev/null)\", not \"700 $(id -u)\""
seen="$(cat "$work/seen" 2>/dev/null)"
[[ "$seen" == "$work/given"/tarvo-ctest.* ]] ||
  fail "the tests' TMPDIR was \"$seen\", not a folder of the run's own in the TMPDIR it was given ($work/given)"
[[ -n "$seen" && ! -e "$seen" && -z "$(ls -A "$work/given")" ]] ||
  fail "the run left its tests' temporary folder behind: $(ls -A "$work/given")"
grep -q "removing what tests stopped before their end left in $seen: left" "$work/tmp_root.log" ||
  fail "the run did not say what it removed: $(tail -n 5 "$work/tmp_root.log")"

# Case: a run that passes ends with 0.
dir="$work/passes"
mkdir -p "$dir"
echo 'add_test(passes "/bin/sh" "-c" "exit 0")' >"$dir/CTestTestfile.cmake"
(cd "$dir" && TARVO_MEMINFO="$work/meminfo.1g" "$ROOT/scripts/run_ctest.sh" 1) >"$work/passes.log" 2>&1
status=$?
((status == 0)) || fail "a run whose test passed ended with status $status: $(tail -n 5 "$work/passes.log")"

# Case: the script alone is sent SIGTERM (a supervisor, kill PID) while a test runs: the running
# test is stopped (it gets the signal), no test starts after it, the run's folder goes, and the
# script ends by SIGTERM once all of CTest's processes have ended, saying it was stopped. The
# runner adopts whatever the script leaves behind (a child subreaper): anything still running
# when the script has ended fails the case.
dir="$work/stopped"
mkdir -p "$dir" "$work/stopped_given"
# The running test notes the signal that ends it (in Python: a shell may end without running a
# trap whose signal came as its last child ended); its child is in its process group.
cat >"$work/slow.py" <<'SLOW'
import os, signal, subprocess, sys
def ended(number, frame):
    with open(os.environ["TRACE"], "a") as trace:
        trace.write(signal.Signals(number).name[3:] + "\n")
    sys.exit(1)
signal.signal(signal.SIGTERM, ended)
child = subprocess.Popen(["sleep", "600"])
with open(os.environ["STARTED"], "w") as started:
    started.write("started\n")
while True:
    signal.pause()
SLOW
cat >"$dir/CTestTestfile.cmake" <<TESTS
add_test(slow "$(command -v python3)" "$work/slow.py")
add_test(after "/bin/sh" "-c" "echo ran >$work/after_ran")
set_tests_properties(after PROPERTIES DEPENDS slow)
TESTS
mkfifo "$work/started"
cat >"$work/stop.py" <<'PY'
import os, signal, subprocess, sys
from orphans import adopt_orphans, processes, reap_all
started, script = sys.argv[1], sys.argv[2:]
adopt_orphans()
child = subprocess.Popen(script, stdout=sys.stderr)  # its output goes to the log, not into the answer
with open(started) as fifo:
    fifo.readline()
os.kill(child.pid, signal.SIGTERM)
_, how = os.waitpid(child.pid, 0)
print(f"signal {os.WTERMSIG(how)}" if os.WIFSIGNALED(how) else f"status {os.WEXITSTATUS(how)}")
left = [(pid, state, name) for pid, state, parent, _, name in processes()
        if parent == os.getpid() and state not in ("Z", "X")]
print("still running: " + ", ".join(f"{pid} ({name}, state {state})" for pid, state, name in left)
      if left else "nothing left")
for pid, _, _ in left:
    os.kill(pid, signal.SIGKILL)
reap_all()
PY
{ read -r ended; read -r left; } < <(cd "$dir" && TMPDIR="$work/stopped_given" STARTED="$work/started" \
  TRACE="$work/trace" TARVO_MEMINFO="$work/meminfo.1g" PYTHONPATH="$ROOT/scripts/tests" python3 -B "$work/stop.py" "$work/started" \
  "$ROOT/scripts/run_ctest.sh" 1 2>"$work/stopped.log")
[[ "$ended" == "signal 15" ]] || fail "run_ctest.sh sent SIGTERM ended with $ended, not by SIGTERM: $(tail -n 5 "$work/stopped.log")"
[[ "$left" == "nothing left" ]] || fail "run_ctest.sh sent SIGTERM ended before its tests: $left $(tail -n 5 "$work/stopped.log")"
[[ "$(cat "$work/trace" 2>/dev/null)" == TERM ]] || fail "run_ctest.sh sent SIGTERM did not pass it on to the running test: $(cat "$work/stopped.log")"
[[ ! -e "$work/after_ran" ]] || fail "run_ctest.sh sent SIGTERM: a test started after it was stopped"
[[ -z "$(ls -A "$work/stopped_given")" ]] ||
  fail "run_ctest.sh sent SIGTERM left its temporary folder: $(ls -A "$work/stopped_given")"
grep -q "the run was stopped by SIGTERM" "$work/stopped.log" ||
  fail "run_ctest.sh sent SIGTERM did not say the run was stopped: $(tail -n 5 "$work/stopped.log")"

end_of_cases run_ctest.sh
