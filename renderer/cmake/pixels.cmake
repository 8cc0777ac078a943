# The pixel suite: display lists in console RAM through the renderer context, rendered into
# console RAM on lavapipe with the validation layer, and the framebuffer compared pixel by pixel.
file(GLOB QX64_PIXEL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/pixels/*.cpp)
tarvo_add_gtest(qx64_pixel_tests
  SOURCES ${QX64_PIXEL_TESTS} ${PROJECT_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp
  LIBS qx64_app tarvo_kit_testing PkgConfig::QX64_XXHASH
  ENV ${TARVO_VULKAN_TEST_ENV} SDL_VIDEODRIVER=dummy HOME=${CMAKE_CURRENT_BINARY_DIR}/pixel_test_home
  SANITIZER_SHARDS 8
  ON_X11)
target_include_directories(qx64_pixel_tests PRIVATE ${PROJECT_SOURCE_DIR}/rhi/tests)
# The whole suite once more in shuffled orders: no row may depend on what ran before it. The seeds
# are fixed, so every run of one commit takes the same orders and a failure repeats with the same
# command; each seed is in its test's name. 46032 is an order that once exposed a fault.
set(QX64_PIXEL_SHUFFLE_SEEDS 46032 7 31337)
tarvo_test_memory(QX64_PIXEL_SHUFFLED_MEMORY qx64_pixel_tests_shuffled)
foreach(seed ${QX64_PIXEL_SHUFFLE_SEEDS})
  add_test(NAME qx64_pixel_tests_shuffled_seed_${seed}
    COMMAND ${TARVO_TEST_TMPDIR_LAUNCHER} ${TARVO_SANITIZER_TEST_LAUNCHER} ${CMAKE_COMMAND} -E env ${TARVO_VULKAN_TEST_ENV} SDL_VIDEODRIVER=dummy
            HOME=${CMAKE_CURRENT_BINARY_DIR}/pixel_test_home $<TARGET_FILE:qx64_pixel_tests>
            --gtest_shuffle --gtest_random_seed=${seed})
  # Each is the whole suite in one process, among the longest tests: started first.
  set_tests_properties(qx64_pixel_tests_shuffled_seed_${seed} PROPERTIES COST 300)
  set_tests_properties(qx64_pixel_tests_shuffled_seed_${seed} PROPERTIES ${QX64_PIXEL_SHUFFLED_MEMORY})
endforeach()
