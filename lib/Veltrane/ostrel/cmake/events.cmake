# Event threads, render context, RSP registry, audio and controllers, and their entry points.
tarvo_add_gtest(ostrel_event_tests
  SOURCES tests/events_tests.cpp tests/rsp_registry_tests.cpp tests/audio_input_tests.cpp
          tests/hardware_entries_tests.cpp tests/pi_entries_tests.cpp
  LIBS ostrel tarvo_kit_testing
  LABELS ostrel_threads)
