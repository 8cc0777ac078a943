#!/usr/bin/env bash
# scripts/setup.sh: one line per step, what the package manager prints kept in the log and shown
# only when a step fails; root asked for only to install; apt's lists fetched once into the build
# folder where the system has none (compressed ones count), and the set-up going on without them
# offline; apt's lock waited for, within a bound, and only while apt ended on it; what apt says read
# in English whatever the user's language. Stand-ins for dpkg-query, apt-get, sudo, id and cmake on
# PATH report one package missing and print as much as a real install does.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/scripts/tests/script_test.sh"
start_cases setup

# The stand-ins find the work folder written into them: sudo passes no variables.
bin="$work/bin"
mkdir -p "$bin"
# stub NAME [FOLDER]: a stand-in in FOLDER (the stand-ins' folder by default) from standard input.
stub() {
  local folder="${2:-$bin}"
  { echo '#!/usr/bin/env bash' && echo "work='$work'" && cat; } >"$folder/$1"
  chmod +x "$folder/$1"
}
stub dpkg-query <<'STUB'
# Every package is installed but libfmt-dev (all of them while the file all-installed is in the
# work folder).
for last; do :; done
if [[ "$last" == libfmt-dev && ! -e "$work/all-installed" ]]; then printf 'unknown ok not-installed'; else printf 'install ok installed'; fi
STUB
# The set-up's clock: date +%s reads the seconds in the work folder's clock file, which sleep
# moves on (no real time passes); any other date is the machine's.
echo 0 >"$work/clock"
stub date <<'STUB'
if [[ "$*" == +%s ]]; then cat "$work/clock"; else exec /bin/date "$@"; fi
STUB
stub sleep <<'STUB'
echo $(($(cat "$work/clock") + $1)) >"$work/clock"
STUB
# apt-get: the install fails while the file apt-fails is in the work folder. Each call is noted in
# apt-calls. An update into a lists folder of its own (Dir::State::Lists, as a user who is not
# root fetches them) leaves a Packages file there, compressed as Acquire::GzipIndexes keeps it;
# while the file offline is there it fetches nothing, leaves a partial download and ends with 0,
# as apt-get does without a network; while update-fails is there it fails as apt does with a
# broken source. Locks another apt holds, each a file with a count: lock-lists makes that many
# updates fail at once, lock-archives that many installs (the downloads' lock); lock-dpkg holds
# dpkg's lock for that many seconds of the clock, which apt waits for itself within its
# DPkg::Lock::Timeout, saying so once a second; with download-404 there the install, once it has
# dpkg's lock, finds its package gone from the mirror. While no-permission is there, apt may not
# open the lists' lock file (as root without root's rights). It speaks the language gettext picks
# (with apt's own German for what the set-up reads): none, English, in the C locale, else
# LANGUAGE's first, else the locale's (LC_ALL, LC_MESSAGES, LANG, the first set).
stub apt-get <<'STUB'
locale="${LC_ALL:-${LC_MESSAGES:-${LANG:-C}}}"
language=en
if [[ "$locale" != C && "$locale" != POSIX ]]; then
  language="${LANGUAGE:-$locale}"
  language="${language%%[_:.@]*}"
fi
declare -A de=(
  ["Could not get lock %s. It is held by process %d (%s)"]="Sperre %s konnte nicht erlangt werden. Sie wird von Prozess %d (%s) gehalten."
  ["Unable to lock directory %s"]="Das Verzeichnis %s kann nicht gesperrt werden."
  ["Unable to acquire the dpkg frontend lock (%s), is another process using it?"]="Erlangen der Sperre für die Dpkg-Oberfläche (%s) nicht möglich; wird sie von einem anderen Prozess verwendet?"
  ["Be aware that removing the lock file is not a solution and may break your system."]="Beachten Sie, dass das Entfernen der Sperrdatei keine Lösung ist und Ihr System beschädigen kann."
  ["Waiting for cache lock: %s"]="Warten auf Sperre für Zwischenspeicher: %s"
  ["Failed to fetch %s  %s"]="Fehlschlag beim Holen von %s %s"
  ["Temporary failure resolving '%s'"]="Temporärer Fehlschlag beim Auflösen von »%s«"
  ["Some index files failed to download. They have been ignored, or old ones used instead."]="Einige Indexdateien konnten nicht heruntergeladen werden. Sie wurden ignoriert oder alte an ihrer Stelle benutzt."
  ["Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?"]="Einige Archive konnten nicht heruntergeladen werden; vielleicht »apt-get update« ausführen oder mit »--fix-missing« probieren?"
)
# say FORMAT ARGUMENTS: FORMAT in apt's language.
say() {
  local format="$1"
  shift
  if [[ "$language" == de ]]; then format="${de[$format]}"; fi
  # shellcheck disable=SC2059
  printf "$format" "$@"
}
held_by() { say "Could not get lock %s. It is held by process %d (%s)" "$1" 4242 apt-get; }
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
echo "$command lists=${lists:-system} uid=$(id -u) timeout=$timeout" >>"$work/apt-calls"
echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-unset})"
held() { local n=0; read -r n 2>/dev/null <"$work/lock-$1"; echo "${n:-0}"; }
if [[ "$command" == update && -z "$lists" && -e "$work/no-permission" ]]; then
  echo "E: Could not open lock file /var/lib/apt/lists/lock - open (13: Permission denied)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
if [[ "$command" == update && -z "$lists" ]] && (($(held lists) > 0)); then
  # With slow-lists there, each such try takes apt 2 s of the clock.
  if [[ -e "$work/slow-lists" ]]; then echo $(($(cat "$work/clock") + 2)) >"$work/clock"; fi
  echo $(($(held lists) - 1)) >"$work/lock-lists"
  echo "E: $(held_by /var/lib/apt/lists/lock)" >&2
  echo "E: $(say "Unable to lock directory %s" /var/lib/apt/lists/)" >&2
  exit 100
fi
if [[ "$command" == install ]] && (($(held archives) > 0)); then
  echo $(($(held archives) - 1)) >"$work/lock-archives"
  echo "E: $(held_by /var/cache/apt/archives/lock)" >&2
  echo "E: $(say "Unable to lock directory %s" /var/cache/apt/archives/)" >&2
  exit 100
fi
if [[ "$command" == install ]] && (($(held dpkg) > 0)); then
  count=$(held dpkg)
  for ((s = 0; s < count && s < timeout; s++)); do
    echo "$(say "Waiting for cache lock: %s" "$(held_by /var/lib/dpkg/lock-frontend)")..." >&2
    echo $(($(cat "$work/clock") + 1)) >"$work/clock"
  done
  if ((timeout < count)); then
    # The holder goes on holding it for what is left (a try that does not wait takes a second).
    echo $((count - (timeout > 0 ? timeout : 1))) >"$work/lock-dpkg"
    echo "E: $(held_by /var/lib/dpkg/lock-frontend)" >&2
    echo "N: $(say "Be aware that removing the lock file is not a solution and may break your system.")" >&2
    echo "E: $(say "Unable to acquire the dpkg frontend lock (%s), is another process using it?" /var/lib/dpkg/lock-frontend)" >&2
    exit 100
  fi
  rm -f "$work/lock-dpkg"
fi
if [[ "$command" == install && -e "$work/download-404" ]]; then
  echo "Err:1 http://deb.debian.org/debian bookworm/main amd64 libfmt-dev amd64 9.1.0+ds1-2"
  echo "  404  Not Found [IP: 151.101.2.132 80]"
  echo "E: $(say "Failed to fetch %s  %s" http://deb.debian.org/debian/pool/main/f/fmtlib/libfmt-dev_9.1.0+ds1-2_amd64.deb \
    "404  Not Found [IP: 151.101.2.132 80]")" >&2
  echo "E: $(say "Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?")" >&2
  exit 100
fi
if [[ "$command" == update && -n "$lists" ]]; then
  if [[ ! -d "$lists/partial" ]]; then
    echo "E: List directory $lists/partial is missing. - Acquire (2: No such file or directory)" >&2
    exit 100
  fi
  mkdir -p "$lists/auxfiles"
  if [[ -e "$work/offline" ]]; then
    : >"$lists/partial/deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages"
    echo "W: $(say "Failed to fetch %s  %s" http://deb.debian.org/debian/dists/bookworm/InRelease \
      "$(say "Temporary failure resolving '%s'" deb.debian.org)")" >&2
    echo "W: $(say "Some index files failed to download. They have been ignored, or old ones used instead.")" >&2
    exit 0
  fi
  if [[ -e "$work/update-fails" ]]; then
    echo "Ign:1 http://deb.debian.org/debian bookworm InRelease"
    echo "Err:2 http://deb.debian.org/debian bookworm Release"
    echo "  404  Not Found [IP: 151.101.2.132 80]"
    echo "E: The repository 'http://deb.debian.org/debian bookworm Release' does not have a Release file." >&2
    echo "N: Updating from such a repository can't be done securely, and is therefore disabled by default." >&2
    exit 100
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
# sudo runs the command with a fresh environment, as its env_reset does, but for the user's locale
# (LANG, LANGUAGE, LC_*: a German machine's sudo runs apt in German, its PAM session setting the
# system's locale; LOCPATH, where this test's German locale is); it is on PATH only where a case
# puts its folder there.
sudo_bin="$work/sudo-bin"
mkdir -p "$sudo_bin"
stub sudo "$sudo_bin" <<'STUB'
echo "sudo $*" >>"$work/sudo-calls"
if [[ "$1" == -v ]]; then exit 0; fi
locale=()
for v in LANG LANGUAGE $(compgen -v LC_) LOCPATH; do
  if [[ -v "$v" ]]; then locale+=("$v=${!v}"); fi
done
exec env -i PATH="$PATH" "${locale[@]}" "$@"
STUB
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
# A German locale of the test's own, where the machine has localedef and its sources (Debian's
# locales): a user's LC_ALL may name it without bash warning that it cannot.
german_locale="$work/locale"
mkdir -p "$german_locale"
# (localedef leaves an empty folder where it fails: a machine without the sources has none.)
if ! localedef -i de_DE -f UTF-8 "$german_locale/de_DE.UTF-8" >/dev/null 2>&1 ||
   [[ ! -e "$german_locale/de_DE.UTF-8/LC_CTYPE" ]]; then
  german_locale=""
fi
# run_setup [VAR=value...]: setup as a user who is not root, sudo on PATH, in no locale of the
# caller's.
run_setup() {
  rm -f "$work/apt-calls" "$work/sudo-calls"
  env -u DEBIAN_FRONTEND -u TARVO_WERROR -u TARVO_SETUP_RUNTIME -u TARVO_APT_LOCK_WAIT -u TARVO_APT_LOCK_INTERVAL \
    -u LANG -u LANGUAGE -u LC_ALL -u LC_MESSAGES ${german_locale:+LOCPATH="$german_locale"} PATH="$with_sudo" TARVO_BUILD_DIR="$build" TARVO_APT_LISTS_DIR="$lists" "$@" "$ROOT/scripts/setup.sh"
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

# Cases: another apt holds apt's lock (lists: apt-get update fails at once; archives: the install
# fails at once; dpkg: the install waits in apt itself). Within the bound the set-up says once per
# step what it waits for and goes on; past it, it fails naming the holder and the seconds waited
# since the first apt step began (the clock starts at 1000). The bound is the whole set-up's: what
# one step waited is not waited again by the next, nor by the next try of a step (apt's own wait
# for dpkg is given what is left). A try that waited for dpkg's lock, got it, then failed
# otherwise (download-404: the mirror lost the package) is not a lock held: the step fails at
# once, naming apt's status and error. Fields: the tries the lists and archives locks fail, the
# seconds dpkg's is held, TARVO_APT_LOCK_WAIT, TARVO_APT_LOCK_INTERVAL, the stand-in's file for
# how the install ends once it has the lock, or slow-lists for lists-lock tries that take apt 2 s
# each (- for none), the expected status, updates and installs run, then the lines expected. The
# last pause before the bound ends at it, so only apt's own time takes a step past it.
failed_after() {
  echo "setup: failed: $1: apt's lock $2 is held by process 4242 (apt-get), still after $3 s (TARVO_APT_LOCK_WAIT is $4); what it printed (also in $build/setup.log):"
}
lock_cases=(
  "2 0 0 3600 0 - 0 3 1|setup: updating the package lists
setup: waiting for apt's lock /var/lib/apt/lists/lock, held by process 4242 (apt-get)
setup: installing libfmt-dev"
  "1 0 0 0 0 - 1 1 0|setup: updating the package lists
$(failed_after "updating the package lists" /var/lib/apt/lists/lock 0 0)"
  "0 0 3 3600 0 - 0 1 1|setup: updating the package lists
setup: installing libfmt-dev
setup: waiting for apt's lock /var/lib/dpkg/lock-frontend, held by process 4242 (apt-get)"
  "0 0 3 0 0 - 1 1 1|setup: updating the package lists
setup: installing libfmt-dev
$(failed_after "installing libfmt-dev" /var/lib/dpkg/lock-frontend 0 0)"
  "2 0 8 15 5 - 1 3 1|setup: updating the package lists
setup: waiting for apt's lock /var/lib/apt/lists/lock, held by process 4242 (apt-get)
setup: installing libfmt-dev
setup: waiting for apt's lock /var/lib/dpkg/lock-frontend, held by process 4242 (apt-get)
$(failed_after "installing libfmt-dev" /var/lib/dpkg/lock-frontend 15 15)"
  "0 2 8 15 5 - 1 1 3|setup: updating the package lists
setup: installing libfmt-dev
setup: waiting for apt's lock /var/cache/apt/archives/lock, held by process 4242 (apt-get)
$(failed_after "installing libfmt-dev" /var/lib/dpkg/lock-frontend 15 15)"
  "1 1 4 20 5 - 0 2 2|setup: updating the package lists
setup: waiting for apt's lock /var/lib/apt/lists/lock, held by process 4242 (apt-get)
setup: installing libfmt-dev
setup: waiting for apt's lock /var/cache/apt/archives/lock, held by process 4242 (apt-get)"
  "2 3 0 17 5 - 1 3 3|setup: updating the package lists
setup: waiting for apt's lock /var/lib/apt/lists/lock, held by process 4242 (apt-get)
setup: installing libfmt-dev
setup: waiting for apt's lock /var/cache/apt/archives/lock, held by process 4242 (apt-get)
$(failed_after "installing libfmt-dev" /var/cache/apt/archives/lock 17 17)"
  "3 0 0 10 5 slow-lists 1 3 0|setup: updating the package lists
setup: waiting for apt's lock /var/lib/apt/lists/lock, held by process 4242 (apt-get)
$(failed_after "updating the package lists" /var/lib/apt/lists/lock 12 10)"
  "0 0 3 60 5 download-404 1 1 1|setup: updating the package lists
setup: installing libfmt-dev
setup: waiting for apt's lock /var/lib/dpkg/lock-frontend, held by process 4242 (apt-get)
setup: failed: installing libfmt-dev: apt-get ended with status 100: E: Failed to fetch http://deb.debian.org/debian/pool/main/f/fmtlib/libfmt-dev_9.1.0+ds1-2_amd64.deb  404  Not Found [IP: 151.101.2.132 80]; what it printed (also in $build/setup.log):"
)
# run_lock_case CASE [VAR=value...]: runs setup for one of lock_cases, in the environment given.
run_lock_case() {
  local c="$1" ending expected name status
  shift
  read -r lists_held archives_held dpkg_held wait interval ending want_status want_updates want_installs <<<"${c%%|*}"
  expected="${c#*|}"
  name="${*:+$* }lists lock held $lists_held times, archives lock $archives_held times, dpkg lock $dpkg_held s, TARVO_APT_LOCK_WAIT=$wait, TARVO_APT_LOCK_INTERVAL=$interval, install ending $([[ "$ending" == - ]] && echo well || echo "with $ending")"
  echo 1000 >"$work/clock"
  echo "$lists_held" >"$work/lock-lists"
  echo "$archives_held" >"$work/lock-archives"
  echo "$dpkg_held" >"$work/lock-dpkg"
  if [[ "$ending" != - ]]; then : >"$work/$ending"; fi
  run_setup "$@" TARVO_APT_LOCK_WAIT="$wait" TARVO_APT_LOCK_INTERVAL="$interval" >"$work/out" 2>&1
  status=$?
  ((status == want_status)) || fail "$name: setup ended with status $status, not $want_status: $(head -n 8 "$work/out")"
  [[ "$(head -n "$(wc -l <<<"$expected")" "$work/out")" == "$expected" ]] || fail "$name: setup printed
$(head -n 8 "$work/out")
instead of
$expected"
  [[ "$(calls update)" == "$want_updates" && "$(calls install)" == "$want_installs" ]] ||
    fail "$name: apt-get update ran $(calls update) times and install $(calls install), not $want_updates and $want_installs"
  rm -f "$work/lock-lists" "$work/lock-archives" "$work/lock-dpkg" "$work/download-404" "$work/slow-lists"
}
for c in "${lock_cases[@]}"; do run_lock_case "$c"; done

# Cases: a user whose language is not English (a German desktop's LANGUAGE and LANG; the locale
# alone, whole, for messages only or as LC_ALL; LANGUAGE beside LC_ALL=C.UTF-8, which gettext
# does not take for C): apt speaks German there, yet the set-up reads it as in English: it waits
# for each lock, announcing it, fails on a lock as in English, and names the 404 after a wait.
# Fields: the user's locale variables. The cases: lock_cases' first, sixth, eighth and last.
german_envs=(
  "LANGUAGE=de LANG=de_DE.UTF-8"
  "LANG=de_DE.UTF-8"
  "LC_MESSAGES=de_DE.UTF-8 LANG=en_US.UTF-8"
  "LC_ALL=de_DE.UTF-8 LANG=en_US.UTF-8"
  "LC_ALL=C.UTF-8 LANGUAGE=de_DE:de"
)
# The stand-in speaks German where apt would.
: >"$work/offline"
mkdir -p "$work/german/partial"
for e in "${german_envs[@]}"; do
  # shellcheck disable=SC2086
  said="$(env -u LANG -u LANGUAGE -u LC_ALL -u LC_MESSAGES $e "$bin/apt-get" -o Dir::State::Lists="$work/german" update 2>&1)"
  grep -q "^W: Fehlschlag beim Holen von" <<<"$said" || fail "$e: the stand-in apt-get does not speak German: $said"
done
rm -rf "$work/offline" "$work/german" "$work/apt-calls"
for e in "${german_envs[@]}"; do
  if [[ "$e" == LC_ALL=de* && -z "$german_locale" ]]; then
    echo "skipped: $e: no German locale could be made for it (localedef, with Debian's locales)"
    continue
  fi
  for i in 0 5 7 9; do
    # shellcheck disable=SC2086
    run_lock_case "${lock_cases[i]}" $e
  done
done

# Case: apt may not open its lock file (root in name only: unshare -r): no lock is held, so there
# is nothing to wait for; the set-up fails at once, quoting apt.
: >"$work/no-permission"
run_setup TARVO_APT_LOCK_WAIT=60 TARVO_APT_LOCK_INTERVAL=5 >"$work/out" 2>&1
status=$?
expected="setup: updating the package lists
setup: failed: updating the package lists: apt-get ended with status 100: E: Could not open lock file /var/lib/apt/lists/lock - open (13: Permission denied); what it printed (also in $build/setup.log):"
((status == 1)) || fail "apt without the rights to its lock file: setup ended with status $status, not 1"
[[ "$(head -n 2 "$work/out")" == "$expected" && "$(calls update)" == 1 ]] ||
  fail "apt without the rights to its lock file: setup ran apt-get update $(calls update) times and printed
$(head -n 4 "$work/out")
instead of once and
$expected"
rm -f "$work/no-permission"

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
    [[ "$(cat "$work/apt-calls" 2>/dev/null)" == "update lists=$own uid=1000 timeout=0" ]] ||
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

# Cases: the fetch brings no lists: the set-up says why, notes it beside the lists for the needs
# check, says the check will be skipped and goes on to configure. Offline apt-get update ends with
# 0 all the same, leaving a partial download: only then is the network named, in apt's English
# for a German user too. A broken source ends it with 100: its status and first error are named.
# Fields: the stand-in's file, the user's locale variables, the reason.
offline_why="offline? apt-get update: W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure resolving 'deb.debian.org'"
fetch_cases=(
  "offline||$offline_why"
  "offline|LANGUAGE=de LANG=de_DE.UTF-8|$offline_why"
  "update-fails||apt-get update ended with status 100: E: The repository 'http://deb.debian.org/debian bookworm Release' does not have a Release file."
)
for c in "${fetch_cases[@]}"; do
  IFS='|' read -r file locale why <<<"$c"
  : >"$work/$file"
  # shellcheck disable=SC2086
  run_setup PATH="$without_sudo" $locale TARVO_WERROR=ON >"$work/out" 2>&1
  status=$?
  ((status == 0)) || fail "setup without apt's lists ($file${locale:+, $locale}) ended with status $status: $(head -n 5 "$work/out")"
  expected="$fetching
setup: apt's package lists could not be fetched ($why; its output is in $build/setup.log): the test tarvo_test_needs will be skipped
setup: configuring $build with TARVO_WERROR=ON"
  [[ "$(cat "$work/out")" == "$expected" ]] || fail "setup without apt's lists ($file${locale:+, $locale}) printed
$(head -n 5 "$work/out")
instead of
$expected"
  [[ "$(cat "$own/not-fetched" 2>/dev/null)" == "$why" ]] ||
    fail "setup without apt's lists ($file${locale:+, $locale}) noted in $own/not-fetched \"$(cat "$own/not-fetched" 2>/dev/null)\", not \"$why\""
  rm -rf "$own" "$work/$file"
done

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
[[ "$(cat "$work/out")" == "$fetching" && "$(cat "$work/apt-calls" 2>/dev/null)" == "update lists=$own uid=0 timeout=0" ]] ||
  fail "setup as root without apt's lists did not fetch them into $own: $(head -n 5 "$work/out") $(cat "$work/apt-calls" 2>/dev/null)"
rm -rf "$own" "$work/root"
# Case: the system's lists are where apt's configuration puts them, a folder named relative to
# Dir and Dir::State as apt's defaults are (apt-config resolves it only when asked for a folder):
# found there, nothing is fetched.
if command -v apt-config >/dev/null; then
  mkdir -p "$work/apt-root/var/lib/apt/lists" "$work/apt-root/etc/apt/apt.conf.d" "$work/apt-root/etc/apt/preferences.d"
  : >"$work/apt-root/var/lib/apt/lists/deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages.lz4"
  printf 'Dir "%s/";\nDir::State "var/lib/apt/";\nDir::State::Lists "lists/";\n' "$work/apt-root" >"$work/apt.conf"
  run_setup PATH="$without_sudo" TARVO_APT_LISTS_DIR= APT_CONFIG="$work/apt.conf" >"$work/out" 2>&1
  [[ -z "$(cat "$work/out")" && ! -e "$work/apt-calls" ]] ||
    fail "setup did not find the system's lists in $work/apt-root/var/lib/apt/lists, where apt's configuration puts them: $(head -n 5 "$work/out")"
  rm -rf "$own"
fi
rm -f "$work/all-installed"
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
