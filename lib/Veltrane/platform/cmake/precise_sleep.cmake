# Absolute-deadline sleep for retrace pacing.
tarvo_add_gtest(platform_sleep_tests SOURCES tests/precise_sleep_tests.cpp LIBS tarvo_platform)
