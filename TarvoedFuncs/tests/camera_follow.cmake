# The camera follow: vector rotations, plane angles, step limiters, contact picks, the follow
# step, the collision resolution and the placement of the camera.
tarvo_add_gtest(tarvoed_camera_follow_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_follow_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
# The camera update pass over the camera frame.
tarvo_add_gtest(tarvoed_camera_pass_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_pass_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
