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

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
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
# while another apt holds apt's lock (a first-boot upgrade, a second set-up), waits for it up to
# TARVO_APT_LOCK_WAIT seconds, saying once who holds it, then fails naming the holder. apt 2.6
# waits itself for dpkg's locks (DPkg::Lock::Timeout), not for those of the lists (apt-get update)
# or the downloads (/var/cache/apt/archives/lock): there it fails at once with "Could not get
# lock", and the step tries again every TARVO_APT_LOCK_INTERVAL seconds.
APT_LOCK_WAIT="${TARVO_APT_LOCK_WAIT:-600}"
APT_LOCK_INTERVAL="${TARVO_APT_LOCK_INTERVAL:-5}"
LOCK_MESSAGE='Could not get lock ([^ ]*[^. ])(\. It is held by (process [0-9]+( \([^)]*\))?))?'
lock_said() {
  ((lock_announced)) && return
  echo "setup: waiting for apt's lock $lock_path, held by ${lock_holder:-a process apt does not name}"
  lock_announced=1
}
# Reads apt-get's output into the log, noting the lock and its holder apt names and its last error.
apt_output() {
  local line
  while IFS= read -r line || [[ -n "$line" ]]; do
    printf '%s\n' "$line" >>"$LOG"
    if [[ "$line" =~ $LOCK_MESSAGE ]]; then
      lock_path="${BASH_REMATCH[1]}"
      lock_holder="${BASH_REMATCH[3]}"
      # apt waits itself (DPkg::Lock::Timeout), saying so once a second.
      if [[ "$line" == "Waiting for cache lock"* ]]; then lock_said; fi
    fi
    if [[ "$line" == "E: "* ]]; then last_error="$line"; fi
  done
}
apt_step() {
  local what="$1" status left deadline=$((SECONDS + APT_LOCK_WAIT))
  shift
  echo "setup: $what"
  lock_announced=0 lock_path="" lock_holder=""
  while :; do
    last_error=""
    left=$((deadline > SECONDS ? deadline - SECONDS : 0))
    # Through env: sudo would drop the variable from its environment.
    if "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$left" "$@" 2>&1 </dev/null |
      apt_output; then
      return 0
    else
      status=$?
    fi
    if [[ "$last_error" =~ ^E:\ (Could\ not\ get\ lock|Unable\ to\ acquire\ the\ dpkg\ frontend\ lock|Unable\ to\ lock\ ) ]]; then
      if ((SECONDS < deadline)); then
        lock_said
        sleep "$APT_LOCK_INTERVAL"
        continue
      fi
      echo "setup: failed: $what: apt's lock ${lock_path:-} is held by ${lock_holder:-a process apt does not name}," \
        "still after $APT_LOCK_WAIT s (TARVO_APT_LOCK_WAIT); what it printed (also in $LOG):" >&2
    else
      echo "setup: failed: $what (apt-get ended with status $status); what it printed (also in $LOG):" >&2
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
# them. Offline none come (apt-get update only warns then): the check is skipped, saying so.
lists_dir="${TARVO_APT_LISTS_DIR:-}"
if [[ -z "$lists_dir" ]]; then
  eval "$(apt-config shell lists_dir Dir::State::Lists/d)"
  lists_dir="${lists_dir:-/var/lib/apt/lists}"
fi
own_lists="$BUILD_DIR/apt-lists"
if [[ "${TARVO_SETUP_RUNTIME:-0}" != 1 ]] && ! has_lists "$lists_dir" && ! has_lists "$own_lists"; then
  echo "setup: fetching apt's package lists into $own_lists for the tests' needs check (the system has none)"
  mkdir -p "$own_lists/partial" "$BUILD_DIR/apt-cache"
  fetch=(apt-get -o Dir::State::Lists="$own_lists" -o Dir::Cache="$BUILD_DIR/apt-cache" -o Debug::NoLocking=1)
  # As root apt downloads as the user _apt, who may not reach the build folder (one under /root):
  # this folder is the set-up's own, so the download runs as root.
  if [[ $(id -u) -eq 0 ]]; then fetch+=(-o APT::Sandbox::User=root); fi
  status=0
  "${fetch[@]}" update >>"$LOG" 2>&1 </dev/null || status=$?
  # What is there counts, not the status: offline apt-get update fetches nothing and ends with 0.
  if ! has_lists "$own_lists"; then
    echo "setup: apt's package lists could not be fetched (offline? apt-get update's output is in $LOG): the test" \
      "tarvo_test_needs will be skipped"
  elif ((status)); then
    echo "setup: apt-get update ended with status $status (its output is in $LOG); the lists it fetched are kept"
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
