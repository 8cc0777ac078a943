# The game's small containers, record accessors, vector and matrix routines, the script record
# allocators and the keyed node lists.
tarvo_add_gtest(tarvoed_records_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/containers_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/accessor_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/orientation_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/vector_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/script_alloc_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/keyed_list_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
