# The game's memory manager (heap groups, block and stack heaps, resize), its random-number
# table and its timers.
tarvo_add_gtest(tarvoed_memory_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/random_timer_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/services_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
