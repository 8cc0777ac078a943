# Console threads, message queues, timers and their entry points.
tarvo_add_gtest(ostrel_thread_tests
  SOURCES tests/threads_tests.cpp tests/messages_tests.cpp tests/timers_tests.cpp tests/thread_entries_tests.cpp
  LIBS ostrel tarvo_kit_testing
  LABELS ostrel_threads)
