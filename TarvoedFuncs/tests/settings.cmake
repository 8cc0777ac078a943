# The game's settings: volumes, the options record, save slots, resource banks, set-up calls
# and the two-state switch records.
tarvo_add_gtest(tarvoed_settings_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/save_slot_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/setup_calls_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/camera_setup_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/bank_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
