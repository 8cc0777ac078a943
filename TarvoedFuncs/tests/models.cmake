# Model records: creation, part slots, part records and their element accessors.
tarvo_add_gtest(tarvoed_model_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_records_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/model_bounds_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/view_cull_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
