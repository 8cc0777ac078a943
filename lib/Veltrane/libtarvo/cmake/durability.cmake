# Files that survive the process being killed while it writes them: settings, save data, the
# mods list and the stored cartridge image, each written by a child process that is killed.
tarvo_add_gtest(tarvo_kill_tests SOURCES tests/kill_tests.cpp LIBS tarvo_core)
