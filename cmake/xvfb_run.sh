#!/usr/bin/env bash
# Runs a command with an X server of its own. Xvfb picks a free display itself and reports it on
# a file descriptor once it accepts connections (-displayfd), so tests started at the same moment
# never race for a display number and no signal has to arrive at the right time; a server that
# is not up within 30 seconds fails the run with its log.
# Usage: xvfb_run.sh <width>x<height>x<depth> <command> [arguments...]
set -uo pipefail
if (($# < 2)); then
  echo "usage: $0 <width>x<height>x<depth> <command> [arguments...]" >&2
  exit 2
fi
screen="$1"
shift
dir="$(mktemp -d -t tarvo-xvfb.XXXXXX)" || exit 1
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/log" 2>&1 &
server=$!
cleanup() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

# The number is written with its newline once the server is ready.
for ((i = 0; i < 3000; i++)); do
  if [[ "$(wc -l <"$dir/display")" -ge 1 ]]; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "Xvfb failed to start:" >&2
    cat "$dir/log" >&2
    exit 1
  fi
  sleep 0.01
done
read -r display <"$dir/display"
if [[ -z "${display:-}" ]]; then
  echo "Xvfb did not report a display within 30 seconds:" >&2
  cat "$dir/log" >&2
  exit 1
fi

DISPLAY=":$display" "$@"
