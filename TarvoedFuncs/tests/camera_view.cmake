# The camera of a scene node driven by scripts: the natives and set setters, the geometry
# routines, the frame update and the line-of-sight tests.
tarvo_add_gtest(tarvoed_camera_native_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_native_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
tarvo_add_gtest(tarvoed_camera_geometry_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_geometry_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
tarvo_add_gtest(tarvoed_camera_sight_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_sight_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
