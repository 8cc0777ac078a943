# Runtime start, the game start thread and boot, and the runtime heap.
# The runtime start drives the console OS layer, which in turn builds on the runtime core: the
# two static libraries depend on each other.
target_link_libraries(tarvo_core PUBLIC ostrel)

tarvo_add_gtest(tarvo_startup_tests
  SOURCES tests/heap_tests.cpp tests/start_tests.cpp
  LIBS tarvo_core ostrel tarvoed tarvo_kit_testing tarvo_mod_code ZLIB::ZLIB PkgConfig::TARVO_MODS_ZSTD)
target_include_directories(tarvo_startup_tests PRIVATE ${PROJECT_SOURCE_DIR}/lib/Veltrane/N64Tarvo/tests)
target_compile_options(tarvo_startup_tests PRIVATE -Wno-missing-field-initializers)
