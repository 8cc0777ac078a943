# The controller service and the game's input library: start-up, pad fetches, accessory
# probes, device slots, per-frame sampling and the queries.
tarvo_add_gtest(tarvoed_input_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/controller_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/input_lib_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
