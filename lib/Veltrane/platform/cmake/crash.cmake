# Crash reports and stack dumps: symbols and source lines through elfutils' libdwfl.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TARVO_LIBDW REQUIRED IMPORTED_TARGET libdw)
target_link_libraries(tarvo_platform PUBLIC PkgConfig::TARVO_LIBDW)

tarvo_add_gtest(platform_crash_tests SOURCES tests/crash_tests.cpp LIBS tarvo_platform)
