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

# A mod's code as a native library, as the loading tests load it: API version 1 and 2, and
# one that lacks the "do_break" variable.
set(TARVO_TEST_NATIVE_MOD_DIR ${CMAKE_CURRENT_BINARY_DIR}/native_mods)
foreach(version 1 2)
  add_library(tarvo_test_native_mod_v${version} MODULE tests/native_mod_library.cpp)
  target_include_directories(tarvo_test_native_mod_v${version} PRIVATE include)
  target_compile_definitions(tarvo_test_native_mod_v${version} PRIVATE NATIVE_MOD_API_VERSION=${version})
  set_target_properties(tarvo_test_native_mod_v${version} PROPERTIES
    PREFIX "" OUTPUT_NAME native_mod_v${version} SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${TARVO_TEST_NATIVE_MOD_DIR})
endforeach()
add_library(tarvo_test_native_mod_no_break MODULE tests/native_mod_library.cpp)
target_include_directories(tarvo_test_native_mod_no_break PRIVATE include)
target_compile_definitions(tarvo_test_native_mod_no_break PRIVATE NATIVE_MOD_WITHOUT_DO_BREAK=1)
set_target_properties(tarvo_test_native_mod_no_break PROPERTIES
  PREFIX "" OUTPUT_NAME native_mod_no_break SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY ${TARVO_TEST_NATIVE_MOD_DIR})

tarvo_add_gtest(tarvo_mod_code_tests
  SOURCES tests/mod_loading_tests.cpp tests/mod_game_hooks_tests.cpp
  LIBS tarvo_mod_code tarvo_kit_testing ZLIB::ZLIB PkgConfig::TARVO_MODS_ZSTD)
target_include_directories(tarvo_mod_code_tests PRIVATE ${PROJECT_SOURCE_DIR}/lib/Veltrane/N64Tarvo/tests)
target_compile_definitions(tarvo_mod_code_tests PRIVATE TARVO_TEST_NATIVE_MOD_DIR="${TARVO_TEST_NATIVE_MOD_DIR}")
add_dependencies(tarvo_mod_code_tests tarvo_test_native_mod_v1 tarvo_test_native_mod_v2 tarvo_test_native_mod_no_break)
target_compile_options(tarvo_mod_code_tests PRIVATE -Wno-missing-field-initializers)
