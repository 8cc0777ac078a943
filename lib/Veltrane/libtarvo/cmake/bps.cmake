# BPS patches of ROM patch mods: the patcher alone, with the largest-allocation probe.
tarvo_add_gtest(tarvo_bps_tests
  SOURCES tests/bps_patch_tests.cpp
  LIBS tarvo_core tarvo_largest_allocation)
