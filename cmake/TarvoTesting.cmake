# tarvo_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [ENV <K=V...>] [XVFB]
#                 [RUN_SERIAL] [SANITIZER_SHARDS <n>])
# Builds one GoogleTest executable and registers its tests with CTest, one CTest test per test.
#   RUN_SERIAL        each test runs alone, nothing beside it.
#   SANITIZER_SHARDS  in a sanitizer build the executable is registered as <n> shards instead
#                     (<name>.shard_<i>_of_<n>, gtest's own sharding), each running its share of
#                     the tests in one process: for suites whose every process pays seconds of
#                     sanitized start-up (the Vulkan driver and its validation layer).
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# Every Vulkan test runs on lavapipe with the validation layer, synchronization validation on; the
# test fixtures fail on any message the layer reports as an error (hazards are errors).
set(TARVO_VULKAN_TEST_ENV
  VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
  VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
  VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation
  VK_LAYER_PATH=/usr/share/vulkan/explicit_layer.d
  VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT
  LP_NUM_THREADS=2)
# The Vulkan loader unloads lavapipe and the validation layer before LeakSanitizer runs, so their
# own allocations are reported as leaks of an unknown module; leak checking is off for these tests
# only (every memory error is still reported).
if(TARVO_SANITIZE STREQUAL "address")
  list(APPEND TARVO_VULKAN_TEST_ENV LSAN_OPTIONS=detect_leaks=0)
endif()

# Tests that need a window get an X server of their own from this launcher.
set(TARVO_XVFB_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/xvfb_run.sh)

# Header-only helpers every test may include (tarvo/testing/...): each test sees this folder.
set(TARVO_TEST_SUPPORT_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR}/../lib/Veltrane/libtarvo/testing/include)

# tarvo_test_outputs(<target>): what the target's tests write for a look (the image of a failed
# golden comparison, dumps) goes to TARVO_TEST_OUTPUT_DIR, a folder of the build, never into the
# working folder or the source tree. The tests make the folder when they write.
function(tarvo_test_outputs target)
  target_compile_definitions(${target} PRIVATE TARVO_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output/${target}")
endfunction()

# CTest's scheduling weight (about the seconds of one test under AddressSanitizer) of the suites
# with the longest tests, so that those start first even in a fresh build folder, which has no
# timings of its own yet. Suites not listed weigh what CTest measured last, or nothing. A name
# that no tarvo_add_gtest registers (a renamed or removed suite) fails the configuration.
set(TARVO_TEST_COSTS
  qx64_app_frames_keep_coming_tests=1000
  qx64_pixel_tests=100
  pondpanic_desktop_tests=60
  pondpanic_menu_tests=30
  pondpanic_window_mode_tests=30
  qx64_raster_gpu_tests=20
  qx64_app_graphics_options_screen_tests=10
  qx64_app_output_frame_tests=10
  qx64_app_inspector_screen_tests=10
  tarvo_mods_tests=5
  tarvo_kill_tests=5)

# Run once the whole tree is configured: every suite named in TARVO_TEST_COSTS was registered.
function(tarvo_check_test_costs)
  get_property(registered GLOBAL PROPERTY TARVO_GTEST_SUITES)
  set(unknown "")
  foreach(entry IN LISTS TARVO_TEST_COSTS)
    if(NOT entry MATCHES "^([A-Za-z0-9_]+)=[0-9]+$")
      message(FATAL_ERROR "TARVO_TEST_COSTS: \"${entry}\" is not <suite>=<weight>")
    endif()
    if(NOT CMAKE_MATCH_1 IN_LIST registered)
      list(APPEND unknown ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(unknown)
    list(JOIN unknown ", " names)
    message(FATAL_ERROR "TARVO_TEST_COSTS names suites that no tarvo_add_gtest registers: ${names}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tarvo_check_test_costs)

function(tarvo_add_gtest name)
  cmake_parse_arguments(T "XVFB;RUN_SERIAL" "SANITIZER_SHARDS" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TARVO_GTEST_SUITES ${name})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${TARVO_TEST_SUPPORT_INCLUDE_DIR})
  set(props "")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  # A suite that loads the whole machine runs alone, so that it does not slow the others.
  if(T_RUN_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  # Under ThreadSanitizer the weighted suites (whole programs on the Vulkan driver) would all start
  # at once and starve each other: there the order stays CTest's own.
  set(costs ${TARVO_TEST_COSTS})
  if(TARVO_SANITIZE STREQUAL "thread")
    set(costs "")
  endif()
  foreach(entry IN LISTS costs)
    if(entry MATCHES "^${name}=([0-9]+)$")
      list(APPEND props COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
  # The environment and the X server are set by a launcher around the test executable, used both
  # for test discovery and for each test (an ENVIRONMENT property would keep only the first entry).
  set(launcher "")
  if(T_ENV)
    set(launcher ${CMAKE_COMMAND} -E env ${T_ENV})
  endif()
  if(T_XVFB)
    find_program(XVFB Xvfb REQUIRED)
    list(APPEND launcher ${TARVO_XVFB_LAUNCHER} 1280x720x24)
  endif()
  if(launcher)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${launcher}")
  endif()
  if(T_SANITIZER_SHARDS AND TARVO_SANITIZE)
    math(EXPR last "${T_SANITIZER_SHARDS} - 1")
    foreach(i RANGE ${last})
      set(shard ${name}.shard_${i}_of_${T_SANITIZER_SHARDS})
      add_test(NAME ${shard} COMMAND ${CMAKE_COMMAND} -E env GTEST_TOTAL_SHARDS=${T_SANITIZER_SHARDS}
               GTEST_SHARD_INDEX=${i} ${launcher} $<TARGET_FILE:${name}>)
      if(props)
        set_tests_properties(${shard} PROPERTIES ${props})
      endif()
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${name}." PROPERTIES ${props})
  endif()
endfunction()
