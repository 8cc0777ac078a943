# Sourced by the scripts' own tests: a work folder removed when the test ends, `fail` to count a
# failed case, and `end_of_cases` to end with the answer.
#   source "$(dirname "${BASH_SOURCE[0]}")/script_test.sh"; start_cases NAME
start_cases() {
  work="$(mktemp -d -t "tarvo-$1-test.XXXXXX")" || exit 1
  trap 'rm -rf "$work"' EXIT
  failures=0
}
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# end_of_cases WHAT: status 1 when a case failed, else says WHAT passed.
end_of_cases() {
  if ((failures)); then exit 1; fi
  echo "$1: all cases passed"
}
