# The controller service and the game's input library (start-up, pad fetches, accessory
# probes, device slots, sampling, queries), the video presets with the resolution switch, cameras.
tarvo_add_gtest(tarvoed_input_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/controller_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/input_lib_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/video_mode_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/camera_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
