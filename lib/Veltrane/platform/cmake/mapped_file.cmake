# Read-only memory-mapped files (texture packs' low-mip caches).
tarvo_add_gtest(platform_mapped_file_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/mapped_file_tests.cpp LIBS tarvo_platform)
