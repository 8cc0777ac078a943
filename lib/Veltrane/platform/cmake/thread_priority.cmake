# Thread scheduling priority.
tarvo_add_gtest(platform_thread_priority_tests SOURCES tests/thread_priority_tests.cpp LIBS tarvo_platform Threads::Threads)
