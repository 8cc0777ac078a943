# File dialogs, opening folders and the per-user data folder.
tarvo_add_gtest(platform_dialogs_tests SOURCES tests/dialogs_tests.cpp LIBS tarvo_platform)
