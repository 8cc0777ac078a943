#!/usr/bin/env bash
# Keeps the machine busy the way a player's machine may be while the tests run: one spinning
# process per core (or N), at normal priority, each doing nothing but burn its core.
# Usage: scripts/load.sh start [N]   start N spinners (default: one per core)
#        scripts/load.sh stop        stop the spinners this script started
#        scripts/load.sh status      how many of them are running
# The spinners' process ids go to TARVO_LOAD_PIDFILE (default: $TMPDIR or /tmp, tarvo-load-$USER.pids);
# stop ends exactly those processes, nothing else.
set -euo pipefail
PIDFILE="${TARVO_LOAD_PIDFILE:-${TMPDIR:-/tmp}/tarvo-load-${USER:-$(id -un)}.pids}"

running() {
  local n=0 pid
  [[ -f "$PIDFILE" ]] || { echo 0; return; }
  while read -r pid; do
    # Counted only while the process is still one of our spinners (a reused id is not ours).
    [[ -n "$pid" ]] && grep -q 'tarvo-load-spin' "/proc/$pid/cmdline" 2>/dev/null && n=$((n + 1))
  done <"$PIDFILE"
  echo "$n"
}

case "${1:-}" in
  start)
    count="${2:-$(nproc)}"
    if [[ "$(running)" != 0 ]]; then
      echo "load.sh: spinners already running (see $PIDFILE); stop them first" >&2
      exit 1
    fi
    : >"$PIDFILE"
    for ((i = 0; i < count; ++i)); do
      # The marker argument names the process as a spinner of this script.
      bash -c 'while :; do :; done' tarvo-load-spin </dev/null >/dev/null 2>&1 &
      echo $! >>"$PIDFILE"
    done
    echo "load.sh: $count spinners started (ids in $PIDFILE)"
    ;;
  stop)
    [[ -f "$PIDFILE" ]] || { echo "load.sh: nothing to stop"; exit 0; }
    while read -r pid; do
      if [[ -n "$pid" ]] && grep -q 'tarvo-load-spin' "/proc/$pid/cmdline" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
      fi
    done <"$PIDFILE"
    rm -f "$PIDFILE"
    echo "load.sh: spinners stopped"
    ;;
  status)
    echo "load.sh: $(running) spinners running"
    ;;
  *)
    echo "usage: $0 start [N] | stop | status" >&2
    exit 2
    ;;
esac
