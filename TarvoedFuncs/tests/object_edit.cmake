# The script commands that edit objects: transforms, orientation, scale, script states, flags and settings.
tarvo_add_gtest(tarvoed_object_edit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_edit_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/state_switch_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/body_props_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/flag_level_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/attach_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/settings_cmd_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
