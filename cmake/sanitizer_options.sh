#!/bin/sh
# Runs a test of a sanitizer build with the sanitizer options of that build, so that ctest in the
# build folder (a soak, one test run again) gives the answer CI gives. Each NAME=OPTIONS goes into
# the variable NAME before what the caller's environment already holds there: an option the
# caller sets (ASAN_OPTIONS=detect_leaks=0 ctest ...) comes later and wins.
# Usage: sanitizer_options.sh NAME=OPTIONS... -- COMMAND [ARGUMENTS...]
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  name=${1%%=*}
  value=${1#*=}
  case $name in
    *[!A-Z_]* | "") echo "sanitizer_options.sh: not a sanitizer variable: $1" >&2; exit 2 ;;
  esac
  eval "given=\${$name:-}"
  export "$name=$value${given:+ $given}"
  shift
done
if [ $# -lt 2 ]; then
  echo "usage: $0 NAME=OPTIONS... -- COMMAND [ARGUMENTS...]" >&2
  exit 2
fi
shift
exec "$@"
