# Compile flags shared by every target.
# Console arithmetic must be exact: no contraction of a*b+c into FMA, no fast-math,
# SSE2 floating point (the x86-64 default; stated for clarity).
set(TARVO_COMMON_FLAGS -ffp-contract=off -fno-fast-math -msse2 -mfpmath=sse -fexceptions
    -Wall -Wextra -Wno-unused-parameter)

# Off by default so that a newer compiler with new warnings still builds; CI (.ci/run) turns it on
# for every build it makes. Only the project's own code is concerned: third-party headers are
# included as system headers.
option(TARVO_WERROR "Treat warnings of the project's own code as errors" OFF)
if(TARVO_WERROR)
  list(APPEND TARVO_COMMON_FLAGS -Werror)
endif()
# Sanitized builds (each in its own build folder, see scripts/asan.sh and scripts/tsan.sh):
# "address" is AddressSanitizer with UndefinedBehaviorSanitizer, stopping at the first report;
# "thread" is ThreadSanitizer.
set(TARVO_SANITIZE "" CACHE STRING "Sanitizer build: empty, address (with undefined) or thread")
set_property(CACHE TARVO_SANITIZE PROPERTY STRINGS "" address thread)
if(TARVO_SANITIZE STREQUAL "address")
  set(TARVO_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(TARVO_SANITIZE STREQUAL "thread")
  # concurrentqueue's fences are not modelled by the sanitizer (-Wtsan warns of them); its
  # accesses are suppressed at run time instead.
  set(TARVO_SANITIZE_FLAGS -fsanitize=thread)
  list(APPEND TARVO_COMMON_FLAGS -Wno-tsan)
elseif(NOT TARVO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TARVO_SANITIZE must be empty, address or thread, not '${TARVO_SANITIZE}'")
endif()
if(TARVO_SANITIZE_FLAGS)
  add_compile_options(${TARVO_SANITIZE_FLAGS})
  add_link_options(${TARVO_SANITIZE_FLAGS})
endif()

# lld links the large test executables in about half the time of the default linker, and every
# build links a few hundred of them; the default linker is kept where lld is missing.
option(TARVO_USE_LLD "Link with lld when the compiler can use it" ON)
if(TARVO_USE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" TARVO_HAVE_LLD)
  if(TARVO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
# Debug information is nine tenths of each of the few hundred test executables (about 190 MB
# each uncompressed); compressed, a build folder takes well under half the disk, and debuggers,
# libdw and the sanitizers' symbolizers read it as before.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" TARVO_HAVE_COMPRESSED_DEBUG)
if(TARVO_HAVE_COMPRESSED_DEBUG)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${TARVO_COMMON_FLAGS}>")
add_compile_options("$<$<COMPILE_LANGUAGE:C>:-ffp-contract=off;-fno-fast-math;-msse2;-mfpmath=sse>")

# Translated functions: never inlined, never merged with identical bodies, 16-byte aligned,
# kept out of LTO, so that each has its own patchable native entry. Callers never rely on which
# registers a callee in the same file leaves alone (no interprocedural register allocation):
# a mod may replace the callee's entry with a jump to code that uses any register the calling
# convention allows.
set(TARVO_TRANSLATED_FLAGS -fno-inline-functions -fno-ipa-icf -fno-ipa-ra -falign-functions=16 -fno-lto
    -fno-optimize-sibling-calls)

# The cartridge-image hash of the supported release. The image itself is never shipped;
# set this to the XXH3-64 of the user's big-endian image to accept it.
set(TARVO_ROM_HASH "0x0000000000000000" CACHE STRING "XXH3-64 hash of the supported big-endian cartridge image")

# ccache hashes the paths the compiler is given, and CMake gives absolute ones: with the folder
# above the sources as ccache's base (paths under it are given relative to the build folder)
# and the build folder's own path left out of the hash, a clone in another folder hits what a
# clone elsewhere compiled. The folder above, not the sources' own, so that a sibling folder a
# build reads (../shared) is covered as well.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  get_filename_component(TARVO_CCACHE_BASE_DIR "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
  set(TARVO_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${TARVO_CCACHE_BASE_DIR} CCACHE_NOHASHDIR=1
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${TARVO_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TARVO_CCACHE_LAUNCHER})
  # The compilation folder written into the debug information is given relative to the sources
  # (./build, ./build-asan): an object another clone compiled would otherwise name that clone's
  # build folder. ccache leaves the mapping out of its hash, so hits are kept.
  add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()
