# Whether a Wayland session could be reached (the video drivers the program tries).
tarvo_add_gtest(platform_wayland_session_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/wayland_session_tests.cpp LIBS tarvo_platform)
