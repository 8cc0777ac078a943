#!/usr/bin/env bash
# Runs a command with an X server of its own. Xvfb picks a free display itself and reports it on
# a file descriptor once it accepts connections (-displayfd), so tests started at the same moment
# never race for a display number and no signal has to arrive at the right time. A server that
# stops right after reporting (it found another server's socket on the display it took) is
# started again; one that is not up within 30 seconds, five times, fails the run with its log.
# Usage: xvfb_run.sh <width>x<height>x<depth> <command> [arguments...]
set -uo pipefail
if (($# < 2)); then
  echo "usage: $0 <width>x<height>x<depth> <command> [arguments...]" >&2
  exit 2
fi
screen="$1"
shift
dir="$(mktemp -d -t tarvo-xvfb.XXXXXX)" || exit 1
server=""
cleanup() {
  if [[ -n "$server" ]]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

# Starts a server and waits until it reports its display; fails when it does not come up.
start_server() {
  : >"$dir/display"
  # Killed by the kernel when this script ends however it ends (setpriv --pdeathsig: its parent
  # is this single-threaded shell), its output in the log: never left holding CTest's pipe.
  setpriv --pdeathsig KILL -- Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/log" 2>&1 </dev/null &
  server=$!
  # The number is written with its newline once the server is ready.
  for ((i = 0; i < 3000; i++)); do
    if [[ "$(wc -l <"$dir/display")" -ge 1 ]]; then break; fi
    if ! kill -0 "$server" 2>/dev/null; then return 1; fi
    sleep 0.01
  done
  read -r display <"$dir/display"
  [[ -n "${display:-}" ]] || return 1
  # A server can report a display and then stop at once (another server already listens on it
  # without its lock file): it must still run and own its socket a moment later.
  sleep 0.05
  kill -0 "$server" 2>/dev/null && [[ -S "/tmp/.X11-unix/X$display" ]]
}

started=0
for attempt in 1 2 3 4 5; do
  if start_server; then
    started=1
    break
  fi
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  server=""
done
if ((!started)); then
  echo "Xvfb did not come up after 5 attempts:" >&2
  cat "$dir/log" >&2
  exit 1
fi

DISPLAY=":$display" "$@"
