# The static collision layer: geometry tests, collision trees and the queries over models.
tarvo_add_gtest(tarvoed_collision_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/collision_geometry_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/collision_tree_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/collision_query_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
