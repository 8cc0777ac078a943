# Runtime start, the game start thread and boot, and the runtime heap.
tarvo_add_gtest(tarvo_startup_tests
  SOURCES tests/heap_tests.cpp
  LIBS tarvo_core tarvo_kit_testing)
