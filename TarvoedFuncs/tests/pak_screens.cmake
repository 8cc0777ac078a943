# The controller-pak save file and the pak check screen's prompts.
tarvo_add_gtest(tarvoed_pak_screens_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pak_file_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
