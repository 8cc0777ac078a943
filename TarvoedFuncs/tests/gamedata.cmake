# The game's heap and pointer records, cartridge reads and decompression, resource
# directory and memory map.
tarvo_add_gtest(tarvoed_gamedata_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/heap_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/cart_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/resdir_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/memmap_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/boot_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/screens_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)

# The boot on the console OS layer's threads.
tarvo_add_gtest(tarvoed_boot_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/boot_run_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
