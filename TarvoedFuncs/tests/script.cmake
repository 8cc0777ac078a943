# The script interpreter's core: variable blocks, value types and variable access, expression
# nodes and the statement runner.
tarvo_add_gtest(tarvoed_script_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_vars_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/script_values_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/script_nodes_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/script_runner_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
