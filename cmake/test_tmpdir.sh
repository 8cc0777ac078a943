#!/bin/sh
# Runs a test with a temporary folder of its own: TMPDIR (and TEST_TMPDIR, GoogleTest's) name a
# folder made fresh for this run of the test (mktemp: a name no other run, of this user or another,
# can hold), inside the temporary folder the test was given. When the test ends, however it ends,
# the folder goes with all it holds, so that nothing of one run is met by the next: what a tool
# beside the test writes there (the validation layer's shader cache, an X server's scratch files)
# goes too. The test's status is the script's, a test killed by a signal ends by that signal.
# Usage: test_tmpdir.sh COMMAND [ARGUMENTS...]
if [ $# -lt 1 ]; then
  echo "usage: $0 COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
parent=${TMPDIR:-/tmp}
dir=$(mktemp -d "$parent/tarvo-test.XXXXXX") || {
  echo "test_tmpdir.sh: cannot make a temporary folder in $parent" >&2
  exit 1
}
# A test may leave folders closed or read-only: they are opened up to be removed.
remove_dir() {
  rm -rf "$dir" 2>/dev/null && return 0
  chmod -R u+rwx "$dir" 2>/dev/null
  rm -rf "$dir" && return 0
  echo "test_tmpdir.sh: cannot remove the test's temporary folder $dir" >&2
  return 1
}
# Stopped from outside (CTest's time-out, Ctrl-C): the test's processes get the signal too, the
# folder goes, and the script ends by the signal.
for sig in HUP INT TERM; do
  # shellcheck disable=SC2064 # the signal's name is fixed here, on purpose
  trap "remove_dir; trap - $sig; kill -s $sig \$\$" "$sig"
done
TMPDIR=$dir TEST_TMPDIR=$dir "$@"
status=$?
remove_dir || { [ "$status" -ne 0 ] || status=1; }
if [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
  # Died by a signal: end by it as well, so CTest reports it as such (a crash, not a status).
  sig=$((status - 128))
  trap - HUP INT TERM
  ulimit -c 0  # the test's own core, where there is one, is the one to look at
  kill -s "$(kill -l "$sig")" $$ 2>/dev/null
fi
exit "$status"
