#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing) and configures the build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${TARVO_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  build-essential cmake ninja-build ccache lld python3 pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libfreetype-dev librsvg2-dev libpng-dev libstb-dev nlohmann-json3-dev libconcurrentqueue-dev
  libvulkan-dev libvulkan-volk-dev mesa-vulkan-drivers vulkan-validationlayers
  libshaderc-dev glslang-tools spirv-tools libasmjit-dev libfmt-dev libzstd-dev libxxhash-dev zlib1g-dev
  libimgui-dev xvfb xauth libdw-dev fonts-dejavu-core
)
# Running the program for a person also needs the file dialog and folder opener.
if [[ "${TARVO_SETUP_RUNTIME:-0}" == 1 ]]; then
  PACKAGES+=(zenity xdg-utils)
fi
# Each area may list further packages, one per line, in scripts/packages.d/<area>.txt.
for f in "$ROOT"/scripts/packages.d/*.txt; do
  [[ -f "$f" ]] || continue
  while read -r p _; do
    [[ -z "$p" || "$p" == \#* ]] || PACKAGES+=("$p")
  done < "$f"
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# TARVO_WERROR=ON (or OFF), when set, applies to an existing build folder as well.
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${TARVO_CMAKE_ARGS:-} \
    ${TARVO_WERROR:+-DTARVO_WERROR=$TARVO_WERROR}
elif [[ -n "${TARVO_WERROR:-}" ]]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -DTARVO_WERROR="$TARVO_WERROR" >/dev/null
fi
