# Records kept by objects and scripts: keyed lists, attached points, the relative measure of two
# objects, and object body records.
tarvo_add_gtest(tarvoed_object_records_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_records_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
