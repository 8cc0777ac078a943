# The sound layer of section 1: instance routing and kinds, fixed-point arithmetic, source
# positioning, the module's error reports, pools and start-up, and its music-file reader.
tarvo_add_gtest(tarvoed_sound_layer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_math_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_kinds_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sound_module_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_sequence_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
