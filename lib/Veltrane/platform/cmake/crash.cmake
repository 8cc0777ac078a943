# Crash reports and stack dumps: symbols and source lines through elfutils' libdwfl.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TARVO_LIBDW REQUIRED IMPORTED_TARGET libdw)
target_link_libraries(tarvo_platform PUBLIC PkgConfig::TARVO_LIBDW)

# A library without a symbol table (-s) whose function a test's crash goes through: the report
# names that frame by the library and an offset, which the test checks against where the library
# is loaded.
add_library(tarvo_unnamed_frame SHARED tests/unnamed_frame_library.cpp)
target_link_options(tarvo_unnamed_frame PRIVATE -s)

tarvo_add_gtest(platform_crash_tests SOURCES tests/crash_tests.cpp LIBS tarvo_platform tarvo_unnamed_frame)
