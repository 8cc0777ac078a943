# The console library's controller internals, pak page chains and checksums, and the disk wake-up.
tarvo_add_gtest(tarvoed_console_lib_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_lib_controller_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
