# The script commands that edit objects: transforms, orientation and scale.
tarvo_add_gtest(tarvoed_object_edit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_edit_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
