# Controller pak.
tarvo_add_gtest(tarvo_pak_tests SOURCES tests/pak_tests.cpp LIBS tarvo_core tarvo_kit_testing)
