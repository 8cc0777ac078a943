# The game's sound interface: handles and the kinds' methods, dispatch by kind, sound groups,
# the playlist player, channels, listeners and the sound-event layer.
tarvo_add_gtest(tarvoed_sound_interface_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_handle_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_event_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
