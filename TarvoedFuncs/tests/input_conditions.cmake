# The game's input tracking (hold counters, history), input conditions and input module set-up.
tarvo_add_gtest(tarvoed_input_conditions_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_conditions_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
