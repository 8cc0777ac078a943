# The game's audio library: event queues, lists and heap, the filter chain and its command
# lists, the synthesizer driver, the sequence player and the MIDI reader.
tarvo_add_gtest(tarvoed_audio_lib_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_queue_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_bank_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/audio_filter_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_driver_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/audio_cmdlist_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_envmixer_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/audio_records_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_effect_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/audio_seqplayer_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/audio_midi_msg_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/audio_midi_reader_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)

# One audio frame from the game's driver through the audio microcode.
tarvo_add_gtest(tarvoed_audio_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_frame_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing tarvo_aspmain)
target_include_directories(tarvoed_audio_frame_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../aspMain_rsp/tests)
target_compile_options(tarvoed_audio_frame_tests PRIVATE -mssse3)
