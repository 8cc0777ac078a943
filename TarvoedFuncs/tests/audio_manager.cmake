# The game's audio manager and the sound layers above the audio library: set-up, frame tasks,
# sample DMA cache, command ring, cartridge reads, banks, effect presets, the audio lock,
# deferred synthesizer commands, the voice layer and the sequence player slots.
tarvo_add_gtest(tarvoed_audio_manager_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_manager_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_bank_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/voice_layer_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/sequence_slot_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
