# The small services of section 1: the entity instance pool and template list, the start-up
# name list and text buffers, the game-mode switches, the frame clock and the heap selection.
tarvo_add_gtest(tarvoed_services_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/heap_select_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/instance_pool_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/startup_services_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/frame_clock_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
