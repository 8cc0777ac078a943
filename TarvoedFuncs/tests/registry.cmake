# Registered variables (registration, write-back, save packing) and the small generic records.
tarvo_add_gtest(tarvoed_registry_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
