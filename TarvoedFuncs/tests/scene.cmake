# The scene code: transform stacks, membership lists, box zones, scene nodes and their active
# table, the draw and visibility walks, ray casts and picking, blob shadows, seam normals, the
# zone draw, the shaded quad, the mirror pass and the segment query.
tarvo_add_gtest(tarvoed_scene_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transform_stack_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/membership_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/zone_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/scene_node_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/scene_draw_walk_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/ray_cast_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/shadow_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/zone_draw_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mirror_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/segment_query_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/seam_normal_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/morph_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/contact_list_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/scene_load_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/collision_sweep_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/collision_element_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
