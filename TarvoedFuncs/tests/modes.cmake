# The game's main loop and mode dispatch, its set-up and tear-down sequences, the per-frame
# callbacks with the focus list, and the area change.
tarvo_add_gtest(tarvoed_modes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/modes_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/frame_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/area_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/scene_walk_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/property_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/component_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/viewport_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/game_heap_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/shape_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/overlap_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/playback_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/view_params_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/motion_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/seam_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
