# The renderer application: shared state, the workload and present queues with their threads,
# the application's set-up, running and end on the hardware interface, and the renderer context
# the OS layer's Gfx Thread drives.
file(GLOB QX64_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/app/*.cpp)
add_library(qx64_app STATIC ${QX64_APP_SOURCES})
target_link_libraries(qx64_app PUBLIC qx64 varne_vulkan qx64_inspector_ui ostrel tarvo_core tarvoui tarvo_platform)
target_compile_options(qx64_app PRIVATE -Wall -Wextra -Wno-missing-field-initializers)

tarvo_add_gtest(qx64_app_queue_tests
  SOURCES tests/app/queue_tests.cpp
  LIBS qx64_app)
# The debugger's camera and view settings carried by workloads, and the paused re-render.
tarvo_add_gtest(qx64_app_free_camera_workload_tests
  SOURCES tests/app/free_camera_workload_tests.cpp
  LIBS qx64_app)
tarvo_add_gtest(qx64_app_frame_dump_rate_tests
  SOURCES tests/app/frame_dump_rate_tests.cpp
  LIBS qx64_app
  ENV QX64_FRAME_DUMP=${CMAKE_CURRENT_BINARY_DIR}/frame_dump_rate_test QX64_FRAME_DUMP_RATE=30
      QX64_FRAME_DUMP_MIN_FREE_GB=0)

# Set-up, running and end on lavapipe with the validation layer; SDL's dummy video driver, so
# the application's own window cannot be made and the swap chain stays empty. The suite that
# shows the game's picture runs ON_X11 too, with the window and swap chain a player's program
# has; the others here draw nothing to a window (no VI image is shown, or the workload thread
# runs alone, with no present thread).
set(QX64_APP_VULKAN_ENV
  ${TARVO_VULKAN_TEST_ENV}
  SDL_VIDEODRIVER=dummy)
tarvo_add_gtest(qx64_app_setup_tests
  SOURCES tests/app/application_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app
  ENV ${QX64_APP_VULKAN_ENV})
target_include_directories(qx64_app_setup_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests)
# What the CPU drew into a framebuffer the GPU drew, as the present shows it.
tarvo_add_gtest(qx64_app_cpu_drawn_present_tests
  SOURCES tests/app/cpu_drawn_present_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app
  ENV ${QX64_APP_VULKAN_ENV}
  ON_X11)
target_include_directories(qx64_app_cpu_drawn_present_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)
tarvo_add_gtest(qx64_app_device_loss_tests
  SOURCES tests/app/device_loss_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app
  ENV ${QX64_APP_VULKAN_ENV} VARNE_LOSE_DEVICE_AFTER=0)
target_include_directories(qx64_app_device_loss_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests)
tarvo_add_gtest(qx64_app_device_loss_two_tests
  SOURCES tests/app/device_loss_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app
  ENV ${QX64_APP_VULKAN_ENV} VARNE_LOSE_DEVICES=2 VARNE_LOSE_DEVICE_AFTER=0)
target_include_directories(qx64_app_device_loss_two_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests)
tarvo_add_gtest(qx64_app_context_tests
  SOURCES tests/app/context_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app
  ENV ${QX64_APP_VULKAN_ENV} HOME=${CMAKE_CURRENT_BINARY_DIR}/context_test_home)
target_include_directories(qx64_app_context_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)

# The frame dump's records and file, and the present pacing arithmetic.
pkg_check_modules(QX64_APP_ZSTD REQUIRED IMPORTED_TARGET libzstd)
tarvo_add_gtest(qx64_app_frame_dump_tests
  SOURCES tests/app/frame_dump_tests.cpp
  LIBS qx64_app PkgConfig::QX64_APP_ZSTD)
tarvo_test_outputs(qx64_app_frame_dump_tests)
tarvo_add_gtest(qx64_app_interpolation_tests
  SOURCES tests/app/frame_interpolation_tests.cpp
  LIBS qx64_app)
# The present thread on a real window: a test X server (Xvfb). The frame dump's test has a
# program of its own, since its folder is the process's.
find_package(X11 REQUIRED)
set(QX64_APP_SCREEN_ENV ${TARVO_VULKAN_TEST_ENV} SDL_VIDEODRIVER=x11)
tarvo_add_gtest(qx64_app_present_screen_tests
  SOURCES tests/app/present_screen_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app X11::X11 varne_held_x_server
  ENV ${QX64_APP_SCREEN_ENV}
  XVFB)
target_include_directories(qx64_app_present_screen_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)
# ... and once the display is lost (for good, in the process: a program of its own).
tarvo_add_gtest(qx64_app_display_lost_screen_tests
  SOURCES tests/app/display_lost_screen_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app X11::X11 varne_held_x_server
  ENV ${QX64_APP_SCREEN_ENV}
  XVFB)
target_include_directories(qx64_app_display_lost_screen_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests)
tarvo_add_gtest(qx64_app_present_dump_tests
  SOURCES tests/app/present_dump_screen_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app X11::X11 PkgConfig::QX64_APP_ZSTD varne_held_x_server
  ENV ${QX64_APP_SCREEN_ENV} QX64_FRAME_DUMP=${CMAKE_CURRENT_BINARY_DIR}/present_dump_test
      QX64_FRAME_DUMP_MIN_FREE_GB=0
  XVFB)
target_include_directories(qx64_app_present_dump_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests)
# A game frame through the OS layer's Gfx Thread to the window: the test starts an X server of
# its own that keeps its screen in a file (Xvfb -fbdir), and compares that image.
find_program(QX64_XVFB Xvfb REQUIRED)
tarvo_add_gtest(qx64_app_game_frame_screen_tests
  SOURCES tests/app/game_frame_screen_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app tarvo_kit_testing
  ENV ${QX64_APP_SCREEN_ENV})
target_include_directories(qx64_app_game_frame_screen_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)
# Every value of the Graphics tab on the presented picture: a game's frames through the Gfx
# Thread to a window on the test's own X server (as above), one row per option value.
tarvo_add_gtest(qx64_app_graphics_options_screen_tests
  SOURCES tests/app/graphics_options_screen_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app tarvo_kit_testing
  ENV ${QX64_APP_SCREEN_ENV})
target_include_directories(qx64_app_graphics_options_screen_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)
# Frames keep coming under load in every presentation and frame-rate mode: the same path to a
# window of the test's own X server while the test spins a thread on every core, so it runs alone.
tarvo_add_gtest(qx64_app_frames_keep_coming_tests
  SOURCES tests/app/frames_keep_coming_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app tarvo_kit_testing
  ENV ${QX64_APP_SCREEN_ENV}
  RUN_SERIAL)
target_include_directories(qx64_app_frames_keep_coming_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)
# What the present thread draws stays alive while the workload thread discards its targets: a
# 20 fps game whose frames are interpolated, with a probe that holds the present thread at a frame.
tarvo_add_gtest(qx64_app_present_lifetime_tests
  SOURCES tests/app/present_lifetime_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app tarvo_kit_testing varne_held_x_server
  ENV ${QX64_APP_SCREEN_ENV}
  XVFB)
target_include_directories(qx64_app_present_lifetime_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)
# A block the game's CPU code draws into a frame whose frames are interpolated stays on the
# window while the last picture is shown again, with and without multisampling.
tarvo_add_gtest(qx64_app_cpu_drawn_interpolated_screen_tests
  SOURCES tests/app/cpu_drawn_interpolated_screen_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app tarvo_kit_testing X11::X11 varne_held_x_server
  ENV ${QX64_APP_SCREEN_ENV}
  XVFB)
target_include_directories(qx64_app_cpu_drawn_interpolated_screen_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)
# The workload thread drawing interpreted frames with the framebuffer frame renderer.
tarvo_add_gtest(qx64_app_output_frame_tests
  SOURCES tests/app/output_frame_renderer_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app PkgConfig::QX64_XXHASH
  ENV ${QX64_APP_VULKAN_ENV})
target_include_directories(qx64_app_output_frame_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/gpu ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)
# The render targets thrown away and made again (a new sample count, a resolution switch) while
# frames are interpolated and the present thread is held in the middle of a batch.
tarvo_add_gtest(qx64_app_targets_changed_tests
  SOURCES tests/app/targets_changed_while_interpolating_tests.cpp
          ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app tarvo_kit_testing X11::X11 varne_held_x_server
  ENV ${QX64_APP_SCREEN_ENV}
  XVFB)
target_include_directories(qx64_app_targets_changed_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)
# A still picture on screen while the render targets are discarded (a new sample count,
# resolution or downsampling) with nothing rendered into console RAM.
tarvo_add_gtest(qx64_app_still_picture_after_discard_tests
  SOURCES tests/app/still_picture_after_discard_tests.cpp
          ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app tarvo_kit_testing X11::X11 varne_held_x_server
  ENV ${QX64_APP_SCREEN_ENV}
  XVFB)
target_include_directories(qx64_app_still_picture_after_discard_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)
# A framebuffer read through a tile copy after the render targets were discarded.
tarvo_add_gtest(qx64_app_tile_copy_after_discard_tests
  SOURCES tests/app/tile_copy_after_discard_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app PkgConfig::QX64_XXHASH
  ENV ${QX64_APP_VULKAN_ENV})
target_include_directories(qx64_app_tile_copy_after_discard_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/gpu ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)
# The developer inspector drawn over the presented frame.
tarvo_add_gtest(qx64_app_inspector_screen_tests
  SOURCES tests/app/inspector_screen_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app X11::X11 varne_held_x_server
  ENV ${QX64_APP_SCREEN_ENV}
  XVFB)
target_include_directories(qx64_app_inspector_screen_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests)
tarvo_add_gtest(qx64_app_inspector_panel_tests
  SOURCES tests/app/inspector_panel_tests.cpp
  LIBS qx64_app PkgConfig::QX64_STB)
# The Textures tab's dump switch with the interpreter's flush of a frame.
tarvo_add_gtest(qx64_app_texture_dump_switch_tests
  SOURCES tests/app/texture_dump_switch_tests.cpp
  LIBS qx64_app PkgConfig::QX64_XXHASH)
target_include_directories(qx64_app_texture_dump_switch_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/interpreter)

# Idle work put aside for a run on lavapipe while the configuration file keeps the player's choice.
tarvo_add_gtest(qx64_app_idle_work_override_tests
  SOURCES tests/app/idle_work_override_tests.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app
  ENV ${QX64_APP_VULKAN_ENV} HOME=${CMAKE_CURRENT_BINARY_DIR}/idle_work_test_home)
target_include_directories(qx64_app_idle_work_override_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests)
# Framebuffers the next frame does not wholly redraw, after the render targets were discarded (a
# Graphics change, a new window size), with render to RAM on and off: a real window each; and a
# z image only compared with, from the pixel suite's rows, shown as the console draws it.
tarvo_add_gtest(qx64_app_refill_after_discard_tests
  SOURCES tests/app/refill_after_discard_tests.cpp tests/pixels/pixel_suite.cpp tests/pixels/target_readback.cpp
          tests/pixels/pixel_cases.cpp ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app tarvo_kit_testing PkgConfig::QX64_XXHASH varne_held_x_server
  ENV ${QX64_APP_SCREEN_ENV} HOME=${CMAKE_CURRENT_BINARY_DIR}/refill_test_home
  XVFB)
target_include_directories(qx64_app_refill_after_discard_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests)
