# The screen-rectangle emitter, rectangle and sprite drawing, the vertex waves, the ripple grid
# and the camera projection.
tarvo_add_gtest(tarvoed_screen_draw_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screen_draw_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)

# The archive item cache.
tarvo_add_gtest(tarvoed_item_cache_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/item_cache_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)

# Demo input playback.
tarvo_add_gtest(tarvoed_demo_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/demo_playback_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)

# Light entries and fog factors, the light stack, material records and the button-sequence watcher.
tarvo_add_gtest(tarvoed_lights_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lights_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)

# Model matrices, the temporary light list and the model draw entry with the backward sub list.
tarvo_add_gtest(tarvoed_model_draw_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_draw_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
