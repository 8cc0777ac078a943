# What the script command handlers build on: the evaluator's scanners, loop statements, the
# locals of a script instance with argument binding and the hold state, value conditions, and
# property access by number.
tarvo_add_gtest(tarvoed_script_support_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_loop_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/script_locals_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/script_cond_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/script_props_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
