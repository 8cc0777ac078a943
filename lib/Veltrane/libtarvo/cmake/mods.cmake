# Mod system: the zip reader, mod files, manifests, the mod context with its enabled mods,
# order and "mods.json" saving thread.
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(TARVO_MODS_ZSTD REQUIRED IMPORTED_TARGET libzstd)
find_path(TARVO_MODS_CONCURRENTQUEUE_DIR concurrentqueue/blockingconcurrentqueue.h REQUIRED)
target_include_directories(tarvo_core PUBLIC ${TARVO_MODS_CONCURRENTQUEUE_DIR})
target_link_libraries(tarvo_core PUBLIC ZLIB::ZLIB PkgConfig::TARVO_MODS_ZSTD)

tarvo_add_gtest(tarvo_mods_tests
  SOURCES tests/mod_zip_tests.cpp tests/mod_manifest_tests.cpp tests/mod_context_tests.cpp tests/mod_install_tests.cpp
  LIBS tarvo_core ZLIB::ZLIB PkgConfig::TARVO_MODS_ZSTD tarvo_largest_allocation)

# The code side of mods: code handles, native libraries, loading and linking. Apart from the
# runtime core because it needs the live translator, which itself builds on the core.
find_package(fmt REQUIRED)
file(GLOB TARVO_MOD_CODE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/mod_code/*.cpp)
add_library(tarvo_mod_code STATIC ${TARVO_MOD_CODE_SOURCES})
target_link_libraries(tarvo_mod_code PUBLIC tarvo_core n64tarvo ostrel fmt::fmt)
