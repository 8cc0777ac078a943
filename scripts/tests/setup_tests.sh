#!/usr/bin/env bash
# scripts/setup.sh: one line per step, what the package manager prints kept in the log and shown
# only when a step fails. Stand-ins for dpkg-query, apt-get, sudo and id on PATH report one
# package missing and print as much as a real install does.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d -t tarvo-setup-test.XXXXXX)" || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

bin="$work/bin"
mkdir -p "$bin"
cat >"$bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
# Every package is installed but libfmt-dev (all of them while the file all-installed is in the
# work folder).
for last; do :; done
if [[ "$last" == libfmt-dev && ! -e "${TARVO_TEST_WORK:?}/all-installed" ]]; then printf 'unknown ok not-installed'; else printf 'install ok installed'; fi
STUB
# The install fails while the file apt-fails is in the work folder (sudo passes no variables).
cat >"$bin/apt-get" <<STUB
#!/usr/bin/env bash
fails="$work/apt-fails"
STUB
cat >>"$bin/apt-get" <<'STUB'
echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-unset})"
for ((i = 1; i <= 300; i++)); do echo "Unpacking package part $i"; done
if [[ "$1" == install && -e "$fails" ]]; then
  echo "E: Unable to locate package libfmt-dev" >&2
  exit 100
fi
STUB
# A user that is not root; sudo runs the command with a fresh environment, as its env_reset does.
cat >"$bin/id" <<'STUB'
#!/usr/bin/env bash
echo 1000
STUB
cat >"$bin/sudo" <<'STUB'
#!/usr/bin/env bash
if [[ "$1" == -v ]]; then exit 0; fi
exec env -i PATH="$PATH" "$@"
STUB
chmod +x "$bin"/*
# A configured folder (build.ninja present) and no TARVO_WERROR: no configure step.
build="$work/build"
mkdir -p "$build"
: >"$build/build.ninja"
# apt's lists, as an update leaves them.
lists="$work/lists"
mkdir -p "$lists"
: >"$lists/deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages"
export TARVO_TEST_WORK="$work"
run_setup() {
  env -u DEBIAN_FRONTEND -u TARVO_WERROR -u TARVO_SETUP_RUNTIME PATH="$bin:$PATH" TARVO_BUILD_DIR="$build" \
    TARVO_APT_LISTS_DIR="$lists" "$@" "$ROOT/scripts/setup.sh"
}

# Case: the install succeeds: one line per step, the package manager's output only in the log, and
# its prompts kept off (through sudo's fresh environment too).
run_setup >"$work/out" 2>&1
status=$?
((status == 0)) || fail "setup with a successful install ended with status $status"
expected="setup: updating the package lists
setup: installing libfmt-dev"
[[ "$(cat "$work/out")" == "$expected" ]] || fail "setup printed, instead of one line per step:
$(head -n 20 "$work/out")"
grep -q "Unpacking package part 300" "$build/setup.log" || fail "the log $build/setup.log lacks apt-get's output"
grep -q "apt-get install -y --no-install-recommends libfmt-dev (DEBIAN_FRONTEND=noninteractive)" "$build/setup.log" ||
  fail "apt-get install ran without DEBIAN_FRONTEND=noninteractive: $(grep '^apt-get install' "$build/setup.log")"

# Case: the install fails: the status says so, and the whole log is printed with the step named.
: >"$work/apt-fails"
run_setup >"$work/out" 2>&1
status=$?
((status != 0)) || fail "setup with a failed install ended with status 0"
grep -q "^setup: failed: installing libfmt-dev" "$work/out" || fail "the failed step is not named"
grep -q "E: Unable to locate package libfmt-dev" "$work/out" || fail "apt-get's error is not printed"
grep -q "Unpacking package part 300" "$work/out" || fail "the log is not printed whole"

# Case: every package is there: nothing runs; with apt's lists gone (a trimmed image), they are
# fetched for the tests' needs check, and nothing is installed; the program's set-up leaves them.
: >"$work/all-installed"
rm -f "$work/apt-fails"
run_setup >"$work/out" 2>&1
[[ -z "$(cat "$work/out")" ]] || fail "setup with every package there printed: $(head -n 5 "$work/out")"
rm -f "$lists"/*
run_setup >"$work/out" 2>&1
status=$?
((status == 0)) || fail "setup without apt's lists ended with status $status"
[[ "$(cat "$work/out")" == "setup: updating the package lists" ]] ||
  fail "setup without apt's lists did not fetch them, or installed something: $(head -n 5 "$work/out")"
run_setup TARVO_SETUP_RUNTIME=1 >"$work/out" 2>&1
[[ -z "$(cat "$work/out")" ]] || fail "the program's set-up fetched apt's lists: $(head -n 5 "$work/out")"
rm -f "$work/all-installed"

# Case: --print-packages lists what setup installs (the areas' lists in scripts/packages.d
# included, installed or not) and installs nothing; the program's extras only when asked for.
rm -f "$work/apt-fails" "$build/setup.log"
print_packages() {
  env -u DEBIAN_FRONTEND -u TARVO_WERROR -u TARVO_SETUP_RUNTIME PATH="$bin:$PATH" TARVO_BUILD_DIR="$build" "$@" \
    "$ROOT/scripts/setup.sh" --print-packages
}
print_packages >"$work/out" 2>&1
status=$?
((status == 0)) || fail "setup --print-packages ended with status $status: $(head -n 5 "$work/out")"
for p in cmake libfmt-dev openbox zenity fonts-dejavu-extra; do
  grep -qx "$p" "$work/out" || fail "setup --print-packages does not list $p:
$(head -n 20 "$work/out")"
done
grep -qx xdg-utils "$work/out" && fail "setup --print-packages lists xdg-utils without TARVO_SETUP_RUNTIME=1"
[[ -e "$build/setup.log" ]] && fail "setup --print-packages ran a step: $(head -n 5 "$build/setup.log")"
print_packages TARVO_SETUP_RUNTIME=1 >"$work/out" 2>&1
grep -qx xdg-utils "$work/out" || fail "setup --print-packages does not list xdg-utils with TARVO_SETUP_RUNTIME=1"

if ((failures)); then exit 1; fi
echo "setup.sh: all cases passed"
