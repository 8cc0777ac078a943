# The script command interface: table accessors and the command handlers of the game's scripts.
tarvo_add_gtest(tarvoed_script_cmd_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_cmd_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/script_vector_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/script_place_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/script_slot_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/script_cursor_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/script_group_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/script_search_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/script_text_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/script_segment_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/script_target_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/script_member_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/script_assign_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/script_flow_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/script_math_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/script_vecfn_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/script_object_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/script_state_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
