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
# sanitizer builds shut down several times slower, more so on a loaded machine: theirs fits their
# slowdown, so that only a thread that hangs reaches it. Measured on the tests that end the program
# (the runtime's start tests, the start-up, display and kill suites) beside two busy threads per
# core on a 15-core machine already loaded by other builds (load average 50 to 135): the slowest
# shutdown was 3.7 s in the plain build (a few went past its 4 s), 12.1 s with AddressSanitizer and
# 13.7 s with ThreadSanitizer; the sanitizer builds get more than twice that.
if(TARVO_SANITIZE STREQUAL "address" OR TARVO_SANITIZE STREQUAL "thread")
  set(TARVO_SHUTDOWN_DEADLINE_MS 30000)
else()
  set(TARVO_SHUTDOWN_DEADLINE_MS 4000)
endif()
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/start.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS TARVO_SHUTDOWN_DEADLINE_MS=${TARVO_SHUTDOWN_DEADLINE_MS})
