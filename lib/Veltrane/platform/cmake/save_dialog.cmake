# The save-file dialog.
tarvo_add_gtest(platform_save_dialog_tests SOURCES tests/save_dialog_tests.cpp LIBS tarvo_platform)
