#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing) and configures the build.
# Usage: scripts/setup.sh [--print-packages]
#   --print-packages  prints the packages it would install (one per line, missing or not) and ends
#                     there: what the tests' needs check (scripts/check_test_needs.py) resolves.
set -euo pipefail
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

# The tests' needs check (tarvo_test_needs) resolves the packages against apt's lists: a machine
# that has every package but no lists (a trimmed image) fetches them once for the tests.
update_lists=0
((${#missing[@]})) && update_lists=1
lists_dir="${TARVO_APT_LISTS_DIR:-/var/lib/apt/lists}"
if [[ "${TARVO_SETUP_RUNTIME:-0}" != 1 ]] && ! compgen -G "$lists_dir/*_Packages*" >/dev/null; then
  update_lists=1
fi

if ((update_lists)); then
  SUDO=()
  if [[ $(id -u) -ne 0 ]]; then
    SUDO=(sudo)
    # Asked here, on the terminal, not inside a step whose output goes to the log.
    sudo -v
  fi
  step "updating the package lists" "${SUDO[@]}" apt-get update
  if ((${#missing[@]})); then
    # Through env: sudo would drop the variable from its environment.
    step "installing ${missing[*]}" "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y --no-install-recommends "${missing[@]}"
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
