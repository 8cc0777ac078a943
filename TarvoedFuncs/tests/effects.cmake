# The effect module: common routines, records, drawing, effect starts and the label table.
tarvo_add_gtest(tarvoed_effects_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_common_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/label_table_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/effect_records_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/effect_draw_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/overlay_pass_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/effect_spawners_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/effect_starts_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
