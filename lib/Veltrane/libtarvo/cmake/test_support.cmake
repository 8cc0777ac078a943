# The test support's own tests: programs a test starts end with the test however it ends.
tarvo_add_gtest(tarvo_test_support_tests SOURCES tests/tied_child_tests.cpp)
