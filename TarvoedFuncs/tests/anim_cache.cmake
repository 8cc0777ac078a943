# Root motion of an animation clip and the cartridge data tables with their slot cache.
tarvo_add_gtest(tarvoed_anim_cache_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/root_motion_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/slot_cache_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/event_track_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/anim_clock_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/node_pool_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/joint_helper_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/region_cue_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/draw_state_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/node_link_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/list_cursor_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tracked_node_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/track_block_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/track_keys_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/sequence_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/track_eval_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/track_apply_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/small_link_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/joint_pose_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
