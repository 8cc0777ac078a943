# The game's section-0 C library: memory and strings, sorting and random numbers, 64-bit
# arithmetic, math, matrices and formatted output.
tarvo_add_gtest(tarvoed_libc_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/libc_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/arith64_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/math_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/printf_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
