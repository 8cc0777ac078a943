# The camera's target point: visibility of a point, the held and applied target point, and the
# fixed-size tables of the camera data.
tarvo_add_gtest(tarvoed_camera_target_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_target_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
