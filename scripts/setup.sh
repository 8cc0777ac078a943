#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing) and configures the build.
# Usage: scripts/setup.sh [--print-packages]
#   --print-packages  prints the packages it would install (one per line, missing or not) and ends
#                     there: what the tests' needs check (scripts/check_test_needs.py) resolves.
set -euo pipefail
# apt_step reads apt-get's output in this shell, keeping what it notes.
shopt -s lastpipe
print_only=0
case "${1:-}" in
  "") ;;
  --print-packages) print_only=1 ;;
  *)
    echo "usage: $0 [--print-packages]" >&2
    exit 2
    ;;
esac
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVO_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  build-essential cmake ninja-build ccache lld python3 pkg-config procps
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libfreetype-dev librsvg2-dev libpng-dev libstb-dev nlohmann-json3-dev libconcurrentqueue-dev
  libvulkan-dev libvulkan-volk-dev mesa-vulkan-drivers vulkan-validationlayers
  libshaderc-dev glslang-tools spirv-tools libasmjit-dev libfmt-dev libzstd-dev libxxhash-dev zlib1g-dev
  libimgui-dev xvfb xauth libdw-dev fonts-dejavu-core
)
# Running the program for a person also needs the folder opener (the file dialog, zenity, the
# tests need too: scripts/packages.d/tests.txt).
if [[ "${TARVO_SETUP_RUNTIME:-0}" == 1 ]]; then
  PACKAGES+=(xdg-utils)
fi
# Each area may list further packages, one per line, in scripts/packages.d/<area>.txt.
for f in "$ROOT"/scripts/packages.d/*.txt; do
  [[ -f "$f" ]] || continue
  while read -r p _; do
    [[ -z "$p" || "$p" == \#* ]] || PACKAGES+=("$p")
  done < "$f"
done
if ((print_only)); then
  printf '%s\n' "${PACKAGES[@]}" | sort -u
  exit 0
fi

# What the set-up reads from apt and dpkg is their English: each runs in the C locale, whatever
# the user's language (LANGUAGE, which gettext puts before LC_MESSAGES in any locale but C, goes
# too). Through env, after sudo: sudo's session may set the system's locale again.
IN_C=(env -u LANGUAGE LC_ALL=C)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! "${IN_C[@]}" dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Each step prints one line; what its commands print goes to a log, shown whole only when the
# step fails.
mkdir -p "$BUILD_DIR"
LOG="$BUILD_DIR/setup.log"
: >"$LOG"
step() {
  local what="$1"
  shift
  echo "setup: $what"
  if ! "$@" >>"$LOG" 2>&1 </dev/null; then
    echo "setup: failed: $what; what it printed (also in $LOG):" >&2
    cat "$LOG" >&2
    exit 1
  fi
}

# A folder holds apt's package lists when it has a Packages file, plain or compressed (apt keeps
# them compressed, ..._Packages.lz4 or .gz, where Acquire::GzipIndexes is set, as in container
# images).
has_lists() {
  compgen -G "$1/*_Packages" >/dev/null || compgen -G "$1/*_Packages.*" >/dev/null
}

# apt_step <what> <apt-get arguments>: a step that runs apt-get (through sudo when not root) and,
# while another apt holds apt's lock (a first-boot upgrade, a second set-up), waits for it, saying
# once who holds it, then fails naming the holder. The set-up's apt steps wait TARVO_APT_LOCK_WAIT
# seconds in all, counted from the first. apt 2.6 waits itself for dpkg's locks
# (DPkg::Lock::Timeout, given what is left of the bound), not for those of the lists (apt-get
# update) or the downloads (/var/cache/apt/archives/lock): there it fails at once with "Could not
# get lock", and the step tries again every TARVO_APT_LOCK_INTERVAL seconds. A try counts as a
# held lock only when apt ended on it (its errors are the lock's and no other): apt that waited
# for dpkg's lock, then got it and failed otherwise (a download's 404) fails the step at once, as
# does any other error (a lock file apt may not open, a broken source), quoting apt's first.
APT_LOCK_WAIT="${TARVO_APT_LOCK_WAIT:-600}"
APT_LOCK_INTERVAL="${TARVO_APT_LOCK_INTERVAL:-5}"
# apt says "Could not get lock" only of a lock another process holds ("It is held by ..." where
# it can tell who, "- open (11: Resource temporarily unavailable)" where it cannot), followed by
# a line naming what it could not lock.
LOCK_MESSAGE='Could not get lock ([^ ]*[^. ])(\. It is held by (process [0-9]+( \([^)]*\))?))?'
LOCK_FOLLOWS='^E: (Unable to lock directory |Unable to acquire the dpkg frontend lock |Unable to lock the administration directory )'
now() { date +%s; }
apt_started="" apt_deadline=""
lock_said() {
  ((lock_announced)) && return
  echo "setup: waiting for apt's lock $lock_path, held by ${lock_holder:-a process apt does not name}"
  lock_announced=1
}
# Reads apt-get's output into the log, noting whether apt ended on a held lock (and the holder
# apt names) and apt's first error other than the lock's.
apt_output() {
  local line lock_error="" other_error="" any_error=""
  while IFS= read -r line || [[ -n "$line" ]]; do
    printf '%s\n' "$line" >>"$LOG"
    if [[ "$line" == "E: "* && -z "$any_error" ]]; then any_error="$line"; fi
    if [[ "$line" =~ ^E:\ $LOCK_MESSAGE ]]; then
      [[ -n "$lock_error" ]] || lock_error="$line"
      lock_path="${BASH_REMATCH[1]}"
      lock_holder="${BASH_REMATCH[3]}"
    elif [[ "$line" == "E: "* && ! "$line" =~ $LOCK_FOLLOWS && -z "$other_error" ]]; then
      other_error="$line"
    elif [[ "$line" == *"Waiting for cache lock: "* && "$line" =~ $LOCK_MESSAGE ]]; then
      # apt waits itself (DPkg::Lock::Timeout), saying so once a second: the set-up says so once,
      # whatever the try ends on.
      lock_path="${BASH_REMATCH[1]}"
      lock_holder="${BASH_REMATCH[3]}"
      lock_said
    fi
  done
  if [[ -n "$lock_error" && -z "$other_error" ]]; then lock_held=1; fi
  first_error="${other_error:-$any_error}"
}
apt_step() {
  local what="$1" status left
  shift
  echo "setup: $what"
  if [[ -z "$apt_started" ]]; then
    apt_started=$(now)
    apt_deadline=$((apt_started + APT_LOCK_WAIT))
  fi
  lock_announced=0 lock_path="" lock_holder=""
  while :; do
    first_error="" lock_held=0
    left=$((apt_deadline - $(now)))
    ((left > 0)) || left=0
    # Through env, after sudo: sudo would drop DEBIAN_FRONTEND from its environment.
    if "${SUDO[@]}" "${IN_C[@]}" DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$left" "$@" 2>&1 </dev/null |
      apt_output; then
      return 0
    else
      status=$?
    fi
    if ((lock_held)); then
      left=$((apt_deadline - $(now)))
      if ((left > 0)); then
        lock_said
        # The last pause ends at the bound, not past it.
        sleep "$((left < APT_LOCK_INTERVAL ? left : APT_LOCK_INTERVAL))"
        continue
      fi
      echo "setup: failed: $what: apt's lock $lock_path is held by ${lock_holder:-a process apt does not name}," \
        "still after $(($(now) - apt_started)) s (TARVO_APT_LOCK_WAIT is $APT_LOCK_WAIT); what it printed (also in" \
        "$LOG):" >&2
    else
      echo "setup: failed: $what: apt-get ended with status $status${first_error:+: $first_error}; what it printed" \
        "(also in $LOG):" >&2
    fi
    cat "$LOG" >&2
    exit 1
  done
}

# Root is needed only to install: with nothing missing the set-up never asks for it.
if ((${#missing[@]})); then
  SUDO=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "setup: failed: installing ${missing[*]} needs root, and there is no sudo: run this as root, or as root" \
        "apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    SUDO=(sudo)
    # Asked here, on the terminal, not inside a step whose output goes to the log.
    sudo -v
  fi
  apt_step "updating the package lists" update
  apt_step "installing ${missing[*]}" install -y --no-install-recommends "${missing[@]}"
fi

# The tests' needs check (tarvo_test_needs) resolves the packages against apt's lists. A machine
# that has every package but no lists (a container image removes them to stay small) fetches them
# once into the build folder, as any user (apt's own folders need root), where the check finds
# them. Where none come (offline apt-get update only warns) the set-up says why and goes on: the
# check is skipped, saying so.
lists_dir="${TARVO_APT_LISTS_DIR:-}"
if [[ -z "$lists_dir" ]]; then
  eval "$("${IN_C[@]}" apt-config shell lists_dir Dir::State::Lists/d)"
  lists_dir="${lists_dir:-/var/lib/apt/lists}"
fi
own_lists="$BUILD_DIR/apt-lists"
if [[ "${TARVO_SETUP_RUNTIME:-0}" != 1 ]] && ! has_lists "$lists_dir" && ! has_lists "$own_lists"; then
  echo "setup: fetching apt's package lists into $own_lists for the tests' needs check (the system has none)"
  mkdir -p "$own_lists/partial" "$BUILD_DIR/apt-cache"
  fetch=("${IN_C[@]}" apt-get -o Dir::State::Lists="$own_lists" -o Dir::Cache="$BUILD_DIR/apt-cache" -o Debug::NoLocking=1)
  # As root apt downloads as the user _apt, who may not reach the build folder (one under /root):
  # this folder is the set-up's own, so the download runs as root.
  if [[ $(id -u) -eq 0 ]]; then fetch+=(-o APT::Sandbox::User=root); fi
  status=0
  output="$("${fetch[@]}" update 2>&1 </dev/null)" || status=$?
  printf '%s\n' "$output" >>"$LOG"
  # What is there counts, not the status: offline apt-get update fetches nothing and ends with 0,
  # only warning that it could not reach the sources. Why none came is said, and kept beside the
  # lists for the needs check to say when it is skipped.
  first_error="$(grep -m 1 '^E: ' <<<"$output" || true)"
  rm -f "$own_lists/not-fetched"
  if ! has_lists "$own_lists"; then
    unreachable="$(grep -m 1 -E '^[WE]: Failed to fetch .*(Temporary failure resolving|Could not resolve|Could not connect|Unable to connect|Network is unreachable|No route to host|Connection timed out|Connection failed|Cannot initiate the connection)' <<<"$output" || true)"
    if ((status)); then
      why="apt-get update ended with status $status${first_error:+: $first_error}"
    elif [[ -n "$unreachable" ]]; then
      why="offline? apt-get update: $unreachable"
    else
      warning="$(grep -m 1 -E '^[WE]: ' <<<"$output" || true)"
      why="apt-get update ended with status 0 and fetched none${warning:+: $warning}"
    fi
    echo "$why" >"$own_lists/not-fetched"
    echo "setup: apt's package lists could not be fetched ($why; its output is in $LOG): the test" \
      "tarvo_test_needs will be skipped"
  elif ((status)); then
    echo "setup: apt-get update ended with status $status${first_error:+ ($first_error)}; its output is in $LOG;" \
      "the lists it fetched are kept"
  fi
fi

# TARVO_WERROR=ON (or OFF), when set, applies to an existing build folder as well.
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  step "configuring $BUILD_DIR" cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    ${TARVO_CMAKE_ARGS:-} ${TARVO_WERROR:+-DTARVO_WERROR=$TARVO_WERROR}
  if grep -q '^CMake Warning' "$LOG"; then echo "setup: CMake gave warnings: see $LOG"; fi
elif [[ -n "${TARVO_WERROR:-}" ]]; then
  step "configuring $BUILD_DIR with TARVO_WERROR=$TARVO_WERROR" cmake -S "$ROOT" -B "$BUILD_DIR" -DTARVO_WERROR="$TARVO_WERROR"
fi
