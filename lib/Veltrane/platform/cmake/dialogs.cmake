# File dialogs, opening folders and the per-user data folder; the waits for helper programs.
tarvo_add_gtest(platform_dialogs_tests SOURCES tests/dialogs_tests.cpp tests/program_waits_tests.cpp LIBS tarvo_platform)
