#!/usr/bin/env bash
# Runs CTest in the current build folder for the test scripts, with their shared limits: a test
# still running after TARVO_TEST_TIMEOUT seconds (600 by default) is stopped, reported by name
# and fails the run (a hang is a fault; it is never run again in the hope that it passes).
# Every test declares the memory one of its processes needs (TARVO_TEST_MEMORY in
# cmake/TarvoTesting.cmake, "memory" slots of 1 MiB); CTest starts a test only while its figure
# fits beside those of the tests running, in the memory this script gives it: 70 % of what the
# machine has available (TARVO_TEST_MEMORY_MIB sets another figure), never less than the largest
# figure of the tests in this folder and below, so that every test still runs (alone, on a
# machine smaller than it needs).
# What is available is the smaller of the machine's MemAvailable (never above MemTotal) and what
# the memory limit of this process's control group leaves (the limit less the group's usage
# without its inactive file cache, or the limit where the usage cannot be read), a container's
# limit being one, also where it is set on a group above this process's own. TARVO_MEMINFO and
# TARVO_MEMORY_CGROUP (the control group's folder: one with neither memory.max nor
# memory.limit_in_bytes sets no limit) name other files, for tests; so do TARVO_CGROUP_MOUNT (the
# control groups' mount, /sys/fs/cgroup) and TARVO_PROC_CGROUP (this process's groups,
# /proc/self/cgroup), for a tree of groups walked as the real one.
# Usage: scripts/run_ctest.sh <jobs> [ctest arguments]
set -euo pipefail
jobs="$1"
shift

# The folders whose memory limits bound this process: its control group's and those above it.
cgroup_folders() {
  if [[ -n "${TARVO_MEMORY_CGROUP:-}" ]]; then
    echo "$TARVO_MEMORY_CGROUP"
    return
  fi
  local id controllers path root="" group=""
  local mount="${TARVO_CGROUP_MOUNT:-/sys/fs/cgroup}" groups="${TARVO_PROC_CGROUP:-/proc/self/cgroup}"
  [[ -r "$groups" ]] || return 0
  while IFS=: read -r id controllers path; do
    if [[ "$id" == 0 && -z "$controllers" && -f "$mount/cgroup.controllers" ]]; then
      root="$mount" group="$path"  # the unified hierarchy (v2)
    elif [[ ",$controllers," == *,memory,* && -z "$root" ]]; then
      root="$mount/memory" group="$path"  # the memory controller's own hierarchy (v1)
    fi
  done <"$groups"
  [[ -n "$root" ]] || return 0
  local dir="$root${group%/}"
  # A container without its own cgroup namespace may mount only its own group at the root.
  [[ -d "$dir" ]] || dir="$root"
  while :; do
    echo "$dir"
    [[ "$dir" == "$root" || "$dir" == / ]] && break
    dir="$(dirname "$dir")"
  done
}

# Sets room_kib to what the memory limit in the control group folder $1 leaves, in KiB, when it
# is lower; no limit file or "max" is no limit.
limit_room() {
  local dir="$1" limit="" usage="" inactive=0 usage_file stat_key key="" value=""
  if [[ -f "$dir/memory.max" ]]; then
    read -r limit <"$dir/memory.max" || true  # a last line without its newline is still read
    usage_file=memory.current stat_key=inactive_file
  elif [[ -f "$dir/memory.limit_in_bytes" ]]; then
    read -r limit <"$dir/memory.limit_in_bytes" || true
    usage_file=memory.usage_in_bytes stat_key=total_inactive_file
  else
    return 0
  fi
  [[ "$limit" == max ]] && return 0
  if [[ ! "$limit" =~ ^[0-9]+$ ]]; then
    echo "run_ctest.sh: the memory limit in $dir is not a number of bytes or \"max\": \"$limit\"" >&2
    exit 2
  fi
  # Nineteen digits and more are beyond any machine (v1 writes its largest multiple of the page).
  ((${#limit} < 19)) || return 0
  local room=$((10#$limit))
  if [[ -r "$dir/$usage_file" ]] && { read -r usage <"$dir/$usage_file" || true; } &&
     [[ "$usage" =~ ^[0-9]{1,18}$ ]]; then
    if [[ -r "$dir/memory.stat" ]]; then
      while read -r key value || [[ -n "$key" ]]; do
        if [[ "$key" == "$stat_key" && "$value" =~ ^[0-9]{1,18}$ ]]; then inactive=$((10#$value)); fi
      done <"$dir/memory.stat"
    fi
    usage=$((10#$usage))
    ((inactive <= usage)) || inactive=$usage
    usage=$((usage - inactive))
    if ((usage < room)); then room=$((room - usage)); else room=0; fi
  fi
  room=$((room / 1024))
  if [[ -z "$room_kib" ]] || ((room < room_kib)); then room_kib=$room; fi
}

memory_mib="${TARVO_TEST_MEMORY_MIB:-}"
if [[ -z "$memory_mib" ]]; then
  # The smaller of what is available now and what the machine has.
  room_kib="$(awk '/^MemTotal:/ { total = $2 } /^MemAvailable:/ { avail = $2 }
                   END { if (avail == "" || avail > total) avail = total; printf "%d", avail }' \
                "${TARVO_MEMINFO:-/proc/meminfo}")"
  while IFS= read -r folder; do
    limit_room "$folder"
  done < <(cgroup_folders)
  memory_mib=$((room_kib * 7 / 10240))
fi
if [[ ! "$memory_mib" =~ ^[0-9]+$ ]]; then
  echo "run_ctest.sh: the memory for the tests is not a number of MiB: \"$memory_mib\"" >&2
  exit 2
fi
# The largest figure a test of this folder or below declares (what CTest reports of their
# resource groups: any folder of the build, configured at any time, has it). Listed so that the
# folder's Testing/Temporary/LastTest.log, which the run below writes, is left alone.
listing="$(mktemp -t tarvo-run-ctest.XXXXXX)"
trap 'rm -f "$listing"' EXIT
if ! python3 "$(dirname "${BASH_SOURCE[0]}")/ctest_list.py" . >"$listing"; then
  echo "run_ctest.sh: ctest could not list the tests of $PWD" >&2
  exit 2
fi
largest="$(python3 -c '
import json, sys
largest = 0
for test in json.load(open(sys.argv[1])).get("tests", []):
    for prop in test.get("properties", []):
        if prop.get("name") == "RESOURCE_GROUPS":
            largest = max(largest, sum(r.get("slots", 0) for group in prop.get("value", [])
                                       for r in group.get("requirements", []) if r.get(".type") == "memory"))
print(largest)' "$listing")"
if ((memory_mib < largest)); then
  memory_mib=$largest
fi
mkdir -p testing
spec="$PWD/testing/resource_spec.json"
cat >"$spec" <<EOF
{
  "version": { "major": 1, "minor": 0 },
  "local": [ { "memory": [ { "id": "0", "slots": $memory_mib } ] } ]
}
EOF
echo "run_ctest.sh: $jobs jobs, $memory_mib MiB of memory for the tests"
rm -f "$listing"
# Each test makes its temporary folder (the test launcher, tarvo_test_tmpdir) inside one of this
# run's own, which goes when the run ends: a test stopped by force (its time-out) cannot remove its
# own. mktemp makes it fresh, private to this user, under a name no other run can hold.
run_tmp="$(mktemp -d -t tarvo-ctest.XXXXXX)"
remove_run_tmp() {
  local left
  left="$(cd "$run_tmp" && ls -A)"
  if [[ -n "$left" ]]; then
    echo "run_ctest.sh: removing what tests stopped before their end left in $run_tmp: ${left//$'\n'/ }"
  fi
  rm -rf "$run_tmp" 2>/dev/null || { chmod -R u+rwx "$run_tmp" && rm -rf "$run_tmp"; }
}
trap remove_run_tmp EXIT

# CTest runs in a process group of its own, its tests with it (each test's launcher there, the test
# in a group of the launcher's). Stopped (HUP, INT, TERM: a supervisor's kill, Ctrl-C), this script
# passes the signal on to that group and waits until all of it has ended, the tests' own clean-up
# done, before it removes the run's folder and ends by the same signal: CTest ends at once on it
# and would leave its tests running, and starting, in the background. A second stop while it waits
# kills the group.
stop_signal="" ctest_pid=""
stop_run() {
  if [[ -z "$stop_signal" ]]; then
    stop_signal="$1"
    echo "run_ctest.sh: stopped by SIG$1: stopping ctest and its tests" >&2
    if [[ -n "$ctest_pid" ]]; then kill -s "$1" -- "-$ctest_pid" 2>/dev/null; fi
  elif [[ -n "$ctest_pid" ]]; then
    echo "run_ctest.sh: stopped again (SIG$1): killing ctest and its tests" >&2
    kill -s KILL -- "-$ctest_pid" 2>/dev/null
  fi
}
for sig in HUP INT TERM; do
  # shellcheck disable=SC2064 # the signal's name is fixed here, on purpose
  trap "stop_run $sig" "$sig"
done
status=0
set -m
TMPDIR="$run_tmp" ctest --output-on-failure -j "$jobs" --timeout "${TARVO_TEST_TIMEOUT:-600}" \
  --resource-spec-file "$spec" "$@" &
ctest_pid=$!
set +m
# Stopped while CTest was being started: it is stopped at once.
if [[ -n "$stop_signal" ]]; then kill -s "$stop_signal" -- "-$ctest_pid" 2>/dev/null; fi
# wait returns early (above 128) when a trapped signal arrives: then ctest is waited for again.
while :; do
  wait "$ctest_pid" && status=0 || status=$?
  kill -0 "$ctest_pid" 2>/dev/null || break
done
# Whether a process of the group $1 still runs (one that has ended but is not yet waited for by
# its parent, a zombie, does not: it may stay so until this script ends).
group_running() {
  local pid state
  for pid in $(pgrep -g "$1" 2>/dev/null); do
    state="$(ps -o stat= -p "$pid" 2>/dev/null)" || continue
    if [[ -n "$state" && "$state" != Z* ]]; then return 0; fi
  done
  return 1
}
if [[ -n "$stop_signal" ]]; then
  # What is left of the group (launchers cleaning up after their tests) ends before the folder goes.
  while group_running "$ctest_pid"; do sleep 0.05; done
  remove_run_tmp
  trap - EXIT HUP INT TERM
  echo "run_ctest.sh: the run was stopped by SIG$stop_signal; its tests ended and its temporary folder was removed" >&2
  kill -s "$stop_signal" $$
  exit $((128 + $(kill -l "$stop_signal")))
fi
exit "$status"
