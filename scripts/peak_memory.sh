#!/usr/bin/env bash
# Runs a command and measures the memory of its process tree: every TARVO_PEAK_INTERVAL seconds
# (0.5 by default; a sample of many large processes takes longer) the proportional set size
# (PSS: each shared page counted once over the processes sharing it) of the command and all its
# descendants is summed, and the peak is printed on standard error once the command has ended. For a CTest run, TARVO_PEAK_TESTS=<file> also writes
# the peak of each test (the tree under each child of the command) to <file>, one line each:
# "<peak PSS in MiB> <the test's command line>", largest first.
# Only processes that stay in the tree are counted (one that detaches from it is lost).
# Usage: scripts/peak_memory.sh <command> [arguments...]
# The command's exit status is this script's. Interrupted, it stops the command and still prints
# the peak measured so far.
set -uo pipefail
if (($# < 1)); then
  echo "usage: $0 <command> [arguments...]" >&2
  exit 2
fi
# The process listing comes from ps (procps): without it the command runs unmeasured.
if ! command -v ps >/dev/null 2>&1; then
  echo "peak_memory: ps (package procps) is not installed; running without measuring" >&2
  exec "$@"
fi
interval="${TARVO_PEAK_INTERVAL:-0.5}"
tests_out="${TARVO_PEAK_TESTS:-}"
work="$(mktemp -d -t tarvo-peak.XXXXXX)" || exit 1
trap 'rm -rf "$work"' EXIT

# Started in the background, the command would ignore Ctrl-C (and so would the tests it starts):
# it gets the default handling back.
(
  trap - INT QUIT
  exec "$@"
) &
root=$!
# Interrupted (Ctrl-C, a stop), the command is stopped too and the peak so far is still printed.
trap 'kill -TERM "$root" 2>/dev/null' INT TERM
start=$SECONDS
peak=0
peak_at=0
samples=0
: >"$work/tests"
# One sample: the tree under the root from one listing of every process, then each member's PSS.
# Prints the total in kB, then "<child pid> <kB> <command line>" for each direct child's subtree.
sample() {
  ps -e -o pid=,ppid=,args= | awk -v root="$root" '
    { pid = $1; ppid[pid] = $2; sub(/^[ \t]*[0-9]+[ \t]+[0-9]+[ \t]+/, ""); args[pid] = $0; n++ ; order[n] = pid }
    function top(p,   q) {
      # The direct child of the root this process descends from, or "" when it is not in the tree.
      for (q = p; q != "" && q != 1 && q != 0; q = ppid[q]) {
        if (ppid[q] == root) return q
        if (q == root) return root
      }
      return ""
    }
    END {
      total = 0
      for (i = 1; i <= n; i++) {
        p = order[i]; t = top(p)
        if (t == "") continue
        kb = 0; f = "/proc/" p "/smaps_rollup"
        while ((getline line < f) > 0) if (line ~ /^Pss:/) { split(line, w, " "); kb += w[2] }
        close(f)
        total += kb
        if (t != root) { sub_kb[t] += kb; if (!(t in name) || args[p] ~ /--gtest_filter|_tests/) name[t] = args[p] }
      }
      print total
      for (t in sub_kb) print t, sub_kb[t], name[t]
    }'
}
while kill -0 "$root" 2>/dev/null; do
  sample >"$work/now"
  read -r total <"$work/now"
  if ((total > peak)); then
    peak=$total
    peak_at=$((SECONDS - start))
  fi
  samples=$((samples + 1))
  if [[ -n "$tests_out" ]]; then tail -n +2 "$work/now" >>"$work/tests"; fi
  sleep "$interval"
done
wait "$root"
status=$?
# A signal ends the wait early: waited for again until the command has really ended.
while kill -0 "$root" 2>/dev/null; do
  wait "$root"
  status=$?
done
awk -v kb="$peak" -v at="$peak_at" -v s="$samples" -v total="$(awk '/^MemTotal:/{print $2}' /proc/meminfo)" \
  'BEGIN { printf "peak_memory: peak PSS %.2f GiB (%.0f MiB, %.0f %% of the machine'"'"'s memory) after %d s, %d samples\n",
           kb / 1048576, kb / 1024, 100 * kb / total, at, s }' >&2
if [[ -n "$tests_out" ]]; then
  # A test is one child process: its peak is the largest of its samples.
  awk '{ kb = $2; id = $1; $1 = ""; $2 = ""; sub(/^  /, ""); if (kb > peak[id]) peak[id] = kb; name[id] = $0 }
       END { for (id in peak) printf "%d %s\n", peak[id] / 1024, name[id] }' "$work/tests" | sort -rn >"$tests_out"
fi
exit $status
