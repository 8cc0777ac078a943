# Runtime start, the game start thread and boot, and the runtime heap.
# The runtime start drives the console OS layer, which in turn builds on the runtime core: the
# two static libraries depend on each other.
target_link_libraries(tarvo_core PUBLIC ostrel)

tarvo_add_gtest(tarvo_startup_tests
  SOURCES tests/heap_tests.cpp tests/start_tests.cpp
  LIBS tarvo_core ostrel tarvoed tarvo_kit_testing tarvo_mod_code ZLIB::ZLIB PkgConfig::TARVO_MODS_ZSTD)
target_include_directories(tarvo_startup_tests PRIVATE ${PROJECT_SOURCE_DIR}/lib/Veltrane/N64Tarvo/tests)
target_compile_options(tarvo_startup_tests PRIVATE -Wno-missing-field-initializers)

# The shutdown deadline, the bound on a thread that does not end at exit (milliseconds). The
# sanitizer builds shut down several times slower, more so on a loaded machine: theirs fits
# their slowdown, so that only a thread that hangs reaches it (figures from runs of the tests
# that end the program beside two busy threads per core: the slowest shutdown seen, then room).
if(TARVO_SANITIZE STREQUAL "address")
  set(TARVO_SHUTDOWN_DEADLINE_MS 20000)
elseif(TARVO_SANITIZE STREQUAL "thread")
  set(TARVO_SHUTDOWN_DEADLINE_MS 20000)
else()
  set(TARVO_SHUTDOWN_DEADLINE_MS 4000)
endif()
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/start.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS TARVO_SHUTDOWN_DEADLINE_MS=${TARVO_SHUTDOWN_DEADLINE_MS})
