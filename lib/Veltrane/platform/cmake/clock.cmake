# The clock that threads wait on, and that tests stop and move.
tarvo_add_gtest(platform_clock_tests SOURCES tests/clock_tests.cpp LIBS tarvo_platform Threads::Threads)
