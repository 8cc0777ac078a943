# File dialogs, opening folders and the per-user data folder; the waits for helper programs.
tarvo_add_gtest(platform_dialogs_tests SOURCES tests/dialogs_tests.cpp tests/program_waits_tests.cpp LIBS tarvo_platform)
# The thread that keeps a dialog on the screen where no window manager places it: a connection of
# its own to the X server, over XCB.
find_package(X11 REQUIRED)
target_link_libraries(tarvo_platform PRIVATE X11::xcb)
