#!/usr/bin/env bash
# The launcher of a suite that also runs with a real window (tarvo_add_gtest ON_X11): a test runs
# as its suite's environment sets it up, unless TARVO_TEST_WINDOW=x11 is in its environment (the
# suite's second registration sets it, test by test). Then it runs as a player's program does: on
# an X server of its own (xvfb_run.sh) with SDL's x11 video driver, whatever driver the suite's
# environment names, so the renderer's window is made and its swap chain sized.
# Usage: window_run.sh <width>x<height>x<depth> <command> [arguments...]
set -uo pipefail
if (($# < 2)); then
  echo "usage: $0 <width>x<height>x<depth> <command> [arguments...]" >&2
  exit 2
fi
case "${TARVO_TEST_WINDOW:-}" in
  "") shift; exec "$@" ;;
  x11) exec "$(dirname "${BASH_SOURCE[0]}")/xvfb_run.sh" "$1" env -u TARVO_TEST_WINDOW SDL_VIDEODRIVER=x11 "${@:2}" ;;
  *)
    echo "$0: TARVO_TEST_WINDOW is \"$TARVO_TEST_WINDOW\"; only \"x11\" is known" >&2
    exit 2
    ;;
esac
