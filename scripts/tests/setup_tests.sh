#!/usr/bin/env bash
# scripts/setup.sh: one line per step, what the package manager prints kept in the log and shown
# only when a step fails; root asked for only to install; apt's lists fetched once into the build
# folder where the system has none (compressed ones count), and the set-up going on without them
# offline; apt's lock waited for, within a bound. Stand-ins for dpkg-query, apt-get, sudo, id and
# cmake on PATH report one package missing and print as much as a real install does.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/tests/script_test.sh"
start_cases setup

# The stand-ins find the work folder written into them: sudo passes no variables.
bin="$work/bin"
mkdir -p "$bin"
stub() {
  { echo '#!/usr/bin/env bash' && echo "work='$work'" && cat; } >"$bin/$1"
  chmod +x "$bin/$1"
}
stub dpkg-query <<'STUB'
# Every package is installed but libfmt-dev (all of them while the file all-installed is in the
# work folder).
for last; do :; done
if [[ "$last" == libfmt-dev && ! -e "$work/all-installed" ]]; then printf 'unknown ok not-installed'; else printf 'install ok installed'; fi
STUB
# apt-get: the install fails while the file apt-fails is in the work folder. Each call is noted in
# apt-calls. An update into a lists folder of its own (Dir::State::Lists, as a user who is not
# root fetches them) leaves a Packages file there, compressed as Acquire::GzipIndexes keeps it;
# while the file offline is there it fetches nothing, leaves a partial download and ends with 0,
# as apt-get does without a network. The file lock holds "<lists|dpkg> <count>": apt's lists lock
# makes <count> updates fail at once; dpkg's lock is held for <count> seconds of installing, which
# apt waits for itself within its DPkg::Lock::Timeout, saying so once a second.
stub apt-get <<'STUB'
lists="" timeout=0 command=""
for ((i = 1; i <= $#; i++)); do
  case "${!i}" in
    -o)
      i=$((i + 1))
      case "${!i}" in
        Dir::State::Lists=*) lists="${!i#*=}" ;;
        DPkg::Lock::Timeout=*) timeout="${!i#*=}" ;;
      esac
      ;;
    update | install) [[ -n "$command" ]] || command="${!i}" ;;
  esac
done
echo "$command lists=${lists:-system} uid=$(id -u)" >>"$work/apt-calls"
echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-unset})"
read -r lock_kind lock_count 2>/dev/null <"$work/lock" || lock_kind=""
if [[ "$command" == update && "$lock_kind" == lists ]] && ((lock_count > 0)); then
  echo "lists $((lock_count - 1))" >"$work/lock"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
if [[ "$command" == install && "$lock_kind" == dpkg ]] && ((lock_count > 0)); then
  for ((s = 0; s < lock_count && s < timeout; s++)); do
    echo "Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)..." >&2
  done
  if ((timeout < lock_count)); then
    # The holder goes on holding it for what is left (a try that does not wait takes a second).
    echo "dpkg $((lock_count - (timeout > 0 ? timeout : 1)))" >"$work/lock"
    if ((timeout == 0)); then
      echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    fi
    echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
    exit 100
  fi
  rm -f "$work/lock"
fi
if [[ "$command" == update && -n "$lists" ]]; then
  if [[ ! -d "$lists/partial" ]]; then
    echo "E: List directory $lists/partial is missing. - Acquire (2: No such file or directory)" >&2
    exit 100
  fi
  mkdir -p "$lists/auxfiles"
  if [[ -e "$work/offline" ]]; then
    : >"$lists/partial/deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages"
    echo "W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure resolving 'deb.debian.org'" >&2
    echo "W: Some index files failed to download. They have been ignored, or old ones used instead." >&2
    exit 0
  fi
  : >"$lists/deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages.lz4"
fi
for ((i = 1; i <= 300; i++)); do echo "Unpacking package part $i"; done
if [[ "$command" == install && -e "$work/apt-fails" ]]; then
  echo "E: Unable to locate package libfmt-dev" >&2
  exit 100
fi
STUB
# A user that is not root (root while the file root is in the work folder).
stub id <<'STUB'
if [[ -e "$work/root" ]]; then echo 0; else echo 1000; fi
STUB
stub cmake <<'STUB'
echo "cmake $*"
STUB
# sudo runs the command with a fresh environment, as its env_reset does; it is on PATH only where a
# case puts its folder there.
sudo_bin="$work/sudo-bin"
mkdir -p "$sudo_bin"
cat >"$sudo_bin/sudo" <<STUB
#!/usr/bin/env bash
echo "sudo \$*" >>"$work/sudo-calls"
if [[ "\$1" == -v ]]; then exit 0; fi
exec env -i PATH="\$PATH" "\$@"
STUB
chmod +x "$sudo_bin/sudo"
# The machine's programs but sudo, whatever the machine has: the stand-ins first, then links to
# what PATH finds (the first of a name wins, as in a lookup).
system_bin="$work/system-bin"
mkdir -p "$system_bin"
IFS=: read -r -a path_dirs <<<"$PATH"
for ((i = ${#path_dirs[@]} - 1; i >= 0; i--)); do
  if [[ -d "${path_dirs[i]}" ]]; then ln -sf -t "$system_bin" "${path_dirs[i]}"/* 2>/dev/null; fi
done
rm -f "$system_bin/sudo"
[[ -x "$system_bin/bash" ]] || fail "the machine's programs are not linked into $system_bin"
with_sudo="$bin:$sudo_bin:$system_bin"
without_sudo="$bin:$system_bin"

# A configured folder (build.ninja present) and no TARVO_WERROR: no configure step.
build="$work/build"
mkdir -p "$build"
: >"$build/build.ninja"
# apt's lists, as an update leaves them.
lists="$work/lists"
mkdir -p "$lists"
: >"$lists/deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages"
# run_setup [VAR=value...]: setup as a user who is not root, sudo on PATH.
run_setup() {
  rm -f "$work/apt-calls" "$work/sudo-calls"
  env -u DEBIAN_FRONTEND -u TARVO_WERROR -u TARVO_SETUP_RUNTIME -u TARVO_APT_LOCK_WAIT -u TARVO_APT_LOCK_INTERVAL \
    PATH="$with_sudo" TARVO_BUILD_DIR="$build" TARVO_APT_LISTS_DIR="$lists" "$@" "$ROOT/scripts/setup.sh"
}
calls() { grep -c "^$1 " "$work/apt-calls" 2>/dev/null; }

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
grep -Eq "^apt-get (-o [^ ]+ )*install -y --no-install-recommends libfmt-dev \(DEBIAN_FRONTEND=noninteractive\)" \
  "$build/setup.log" ||
  fail "apt-get install ran without DEBIAN_FRONTEND=noninteractive: $(grep '^apt-get.* install' "$build/setup.log")"
[[ "$(calls install)" == 1 ]] || fail "apt-get install ran $(calls install) times, not once"

# Case: the install fails: the status says so, and the whole log is printed with the step named.
: >"$work/apt-fails"
run_setup >"$work/out" 2>&1
status=$?
((status != 0)) || fail "setup with a failed install ended with status 0"
grep -q "^setup: failed: installing libfmt-dev" "$work/out" || fail "the failed step is not named"
grep -q "E: Unable to locate package libfmt-dev" "$work/out" || fail "apt-get's error is not printed"
grep -q "Unpacking package part 300" "$work/out" || fail "the log is not printed whole"
rm -f "$work/apt-fails"

# Case: a package is missing and there is no sudo: the set-up says what to install as root.
run_setup PATH="$without_sudo" >"$work/out" 2>&1
status=$?
((status == 1)) || fail "setup with a package missing and no sudo ended with status $status, not 1"
grep -q "^setup: failed: installing libfmt-dev needs root, and there is no sudo" "$work/out" ||
  fail "setup with a package missing and no sudo did not say so: $(head -n 5 "$work/out")"
[[ -e "$work/apt-calls" ]] && fail "setup with a package missing and no sudo ran apt-get: $(cat "$work/apt-calls")"

# Cases: another apt holds apt's lock (lists: apt-get update fails at once; dpkg: the install waits
# in apt itself). Within the bound the set-up says once what it waits for and goes on; with a bound
# of 0 it fails naming the holder. Fields: lock, its count, TARVO_APT_LOCK_WAIT, expected status,
# updates and installs run, then the lines expected.
lock_cases=(
  "lists 2 3600 0 3 1|setup: updating the package lists
setup: waiting for apt's lock /var/lib/apt/lists/lock, held by process 4242 (apt-get)
setup: installing libfmt-dev"
  "lists 1 0 1 1 0|setup: updating the package lists
setup: failed: updating the package lists: apt's lock /var/lib/apt/lists/lock is held by process 4242 (apt-get), still after 0 s (TARVO_APT_LOCK_WAIT); what it printed (also in $build/setup.log):"
  "dpkg 3 3600 0 1 1|setup: updating the package lists
setup: installing libfmt-dev
setup: waiting for apt's lock /var/lib/dpkg/lock-frontend, held by process 4242 (apt-get)"
  "dpkg 3 0 1 1 1|setup: updating the package lists
setup: installing libfmt-dev
setup: failed: installing libfmt-dev: apt's lock /var/lib/dpkg/lock-frontend is held by process 4242 (apt-get), still after 0 s (TARVO_APT_LOCK_WAIT); what it printed (also in $build/setup.log):"
)
for c in "${lock_cases[@]}"; do
  read -r kind count wait want_status want_updates want_installs <<<"${c%%|*}"
  expected="${c#*|}"
  name="$kind lock held $count times, TARVO_APT_LOCK_WAIT=$wait"
  echo "$kind $count" >"$work/lock"
  run_setup TARVO_APT_LOCK_WAIT="$wait" TARVO_APT_LOCK_INTERVAL=0 >"$work/out" 2>&1
  status=$?
  ((status == want_status)) || fail "$name: setup ended with status $status, not $want_status: $(head -n 8 "$work/out")"
  [[ "$(head -n "$(wc -l <<<"$expected")" "$work/out")" == "$expected" ]] || fail "$name: setup printed
$(head -n 8 "$work/out")
instead of
$expected"
  [[ "$(calls update)" == "$want_updates" && "$(calls install)" == "$want_installs" ]] ||
    fail "$name: apt-get update ran $(calls update) times and install $(calls install), not $want_updates and $want_installs"
  rm -f "$work/lock"
done

# Case: every package is there: nothing runs, root is not asked for.
: >"$work/all-installed"
run_setup >"$work/out" 2>&1
[[ -z "$(cat "$work/out")" ]] || fail "setup with every package there printed: $(head -n 5 "$work/out")"
[[ -e "$work/apt-calls" || -e "$work/sudo-calls" ]] &&
  fail "setup with every package there ran apt-get or sudo: $(cat "$work/apt-calls" "$work/sudo-calls" 2>/dev/null)"

# Case: not root, no sudo, every package there, no apt lists (a trimmed container image): the lists
# are fetched into the build folder as that user, saying so in one line; a second run uses them.
# The program's own set-up leaves them.
rm -f "$lists"/*
own="$build/apt-lists"
fetching="setup: fetching apt's package lists into $own for the tests' needs check (the system has none)"
for run in first second; do
  run_setup PATH="$without_sudo" >"$work/out" 2>&1
  status=$?
  ((status == 0)) || fail "$run setup without apt's lists or sudo ended with status $status: $(head -n 5 "$work/out")"
  if [[ $run == first ]]; then
    [[ "$(cat "$work/out")" == "$fetching" ]] ||
      fail "setup without apt's lists did not fetch them, or did more: $(head -n 5 "$work/out")"
    [[ "$(cat "$work/apt-calls" 2>/dev/null)" == "update lists=$own uid=1000" ]] ||
      fail "setup without apt's lists ran, instead of one apt-get update into $own: $(cat "$work/apt-calls" 2>/dev/null)"
  else
    [[ -z "$(cat "$work/out")" && ! -e "$work/apt-calls" ]] ||
      fail "a second setup fetched apt's lists again, or printed: $(head -n 5 "$work/out")"
  fi
done
rm -rf "$own"
run_setup TARVO_SETUP_RUNTIME=1 >"$work/out" 2>&1
[[ -z "$(cat "$work/out")" && ! -e "$work/apt-calls" ]] ||
  fail "the program's set-up fetched apt's lists: $(head -n 5 "$work/out")"

# Case: offline the fetch brings no lists (apt-get update ends with 0 all the same, leaving a
# partial download): the set-up says the check will be skipped and goes on to configure.
: >"$work/offline"
run_setup PATH="$without_sudo" TARVO_WERROR=ON >"$work/out" 2>&1
status=$?
((status == 0)) || fail "setup offline without apt's lists ended with status $status: $(head -n 5 "$work/out")"
expected="$fetching
setup: apt's package lists could not be fetched (offline? apt-get update's output is in $build/setup.log): the test tarvo_test_needs will be skipped
setup: configuring $build with TARVO_WERROR=ON"
[[ "$(cat "$work/out")" == "$expected" ]] || fail "setup offline without apt's lists printed
$(head -n 5 "$work/out")
instead of
$expected"
rm -rf "$own" "$work/offline"

# Cases: lists apt keeps compressed (Acquire::GzipIndexes) count as lists, in the system's folder
# and in the build folder's: nothing is fetched. Fields: the folder, the Packages file's suffix.
for c in "$lists lz4" "$lists gz" "$lists xz" "$own lz4" "$own gz"; do
  read -r folder suffix <<<"$c"
  mkdir -p "$folder"
  rm -f "$lists"/*
  : >"$folder/deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages.$suffix"
  run_setup PATH="$without_sudo" >"$work/out" 2>&1
  [[ -z "$(cat "$work/out")" && ! -e "$work/apt-calls" ]] ||
    fail "setup with only ${folder##*/}/*_Packages.$suffix fetched apt's lists: $(head -n 5 "$work/out")"
  rm -rf "$own"
done
# As root, too, the lists come into the build folder (apt's _apt user may not reach it).
: >"$work/root"
run_setup PATH="$without_sudo" >"$work/out" 2>&1
[[ "$(cat "$work/out")" == "$fetching" && "$(cat "$work/apt-calls" 2>/dev/null)" == "update lists=$own uid=0" ]] ||
  fail "setup as root without apt's lists did not fetch them into $own: $(head -n 5 "$work/out") $(cat "$work/apt-calls" 2>/dev/null)"
rm -rf "$own" "$work/root" "$work/all-installed"
: >"$lists/deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages"

# Case: --print-packages lists what setup installs (the areas' lists in scripts/packages.d
# included, installed or not) and installs nothing; the program's extras only when asked for.
rm -f "$work/apt-fails" "$build/setup.log"
print_packages() {
  env -u DEBIAN_FRONTEND -u TARVO_WERROR -u TARVO_SETUP_RUNTIME PATH="$with_sudo" TARVO_BUILD_DIR="$build" "$@" \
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

end_of_cases setup.sh
