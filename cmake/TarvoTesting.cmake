# tarvo_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [ENV <K=V...>] [XVFB]
#                 [RUN_SERIAL] [SANITIZER_SHARDS <n>] [ON_X11])
# Builds one GoogleTest executable and registers its tests with CTest, one CTest test per test.
#   RUN_SERIAL        each test runs alone, nothing beside it.
#   SANITIZER_SHARDS  in a sanitizer build the executable is registered as <n> shards instead
#                     (<name>.shard_<i>_of_<n>, gtest's own sharding), each running its share of
#                     the tests in one process: for suites whose every process pays seconds of
#                     sanitized start-up (the Vulkan driver and its validation layer).
#   ON_X11            the tests are registered a second time, as <name>_x11.<test>, each run as a
#                     player's program runs: on an X server of its own with SDL's x11 driver and a
#                     real window, whatever driver ENV names (cmake/window_run.sh). Its memory
#                     figure is <name>_x11's in TARVO_TEST_MEMORY; with SANITIZER_SHARDS it is
#                     sharded as the first registration is.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# Every test runs inside this launcher, first of all: it gets a temporary folder of its own
# (TMPDIR), made fresh under a name no other run can hold and removed when the test ends, however
# it ends (a launcher killed by CTest's time-out included), so that no run meets what another left
# in /tmp (another user's files cannot be written or removed). The launcher ends as its test did:
# the same status or the same signal. scripts/run_ctest.sh gives a run's tests one parent folder
# and removes that at the end too. It is built plain in every build: it runs before the sanitizer
# options are set, and around every test.
set(TARVO_TEST_TMPDIR_LAUNCHER ${CMAKE_BINARY_DIR}/testing/tarvo_test_tmpdir)
add_executable(tarvo_test_tmpdir ${CMAKE_CURRENT_LIST_DIR}/../lib/Veltrane/libtarvo/testing/test_tmpdir.cpp)
foreach(property COMPILE_OPTIONS LINK_OPTIONS)
  get_target_property(options tarvo_test_tmpdir ${property})
  if(options AND TARVO_SANITIZE_FLAGS)
    list(REMOVE_ITEM options ${TARVO_SANITIZE_FLAGS})
    set_property(TARGET tarvo_test_tmpdir PROPERTY ${property} "${options}")
  endif()
endforeach()
set_target_properties(tarvo_test_tmpdir PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testing)

# Every Vulkan test runs on lavapipe with the validation layer, synchronization validation on; the
# test fixtures fail on any message the layer reports as an error (hazards are errors).
set(TARVO_VULKAN_TEST_ICD /usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
set(TARVO_VULKAN_TEST_LAYER_DIR /usr/share/vulkan/explicit_layer.d)
set(TARVO_VULKAN_TEST_ENV
  VK_ICD_FILENAMES=${TARVO_VULKAN_TEST_ICD}
  VK_DRIVER_FILES=${TARVO_VULKAN_TEST_ICD}
  VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation
  VK_LAYER_PATH=${TARVO_VULKAN_TEST_LAYER_DIR}
  VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT
  LP_NUM_THREADS=2)
# The Vulkan loader closes lavapipe and the validation layer before LeakSanitizer runs at exit; what
# they still held would be reported from an unknown module that no suppression can name. In the
# AddressSanitizer build the Vulkan tests preload tarvo_keep_loaded, which keeps the libraries named
# in TARVO_TEST_KEEP_LOADED (the driver and the layer, as their manifests name them: the names the
# loader opens) mapped until the process ends, in the test executables and in the programs they
# start; their leaks are then suppressed by module (scripts/sanitizers/lsan.supp) and every other
# leak fails the test.
if(TARVO_SANITIZE STREQUAL "address")
  # The library a Vulkan manifest names: <object> is "ICD" for a driver, "layer" for a layer.
  function(tarvo_manifest_library out manifest object)
    if(NOT EXISTS ${manifest})
      message(FATAL_ERROR "The Vulkan tests need ${manifest} (lavapipe and the validation layer)")
    endif()
    file(READ ${manifest} json)
    string(JSON library GET "${json}" ${object} library_path)
    set(${out} ${library} PARENT_SCOPE)
  endfunction()
  tarvo_manifest_library(driver ${TARVO_VULKAN_TEST_ICD} ICD)
  tarvo_manifest_library(layer ${TARVO_VULKAN_TEST_LAYER_DIR}/VkLayer_khronos_validation.json layer)

  set(testing_dir ${CMAKE_CURRENT_LIST_DIR}/../lib/Veltrane/libtarvo/testing)
  set(TARVO_KEEP_LOADED_DIR ${CMAKE_BINARY_DIR}/testing)
  add_library(tarvo_keep_loaded SHARED ${testing_dir}/keep_loaded.c)
  target_link_libraries(tarvo_keep_loaded PRIVATE ${CMAKE_DL_LIBS})
  # Uninstrumented: it is preloaded into the X server and the shells too.
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options tarvo_keep_loaded ${property})
    list(REMOVE_ITEM options ${TARVO_SANITIZE_FLAGS})
    set_property(TARGET tarvo_keep_loaded PROPERTY ${property} "${options}")
  endforeach()
  set_target_properties(tarvo_keep_loaded PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TARVO_KEEP_LOADED_DIR})
  list(APPEND TARVO_VULKAN_TEST_ENV TARVO_TEST_KEEP_LOADED=${driver}:${layer}
    LD_PRELOAD=${TARVO_KEEP_LOADED_DIR}/libtarvo_keep_loaded.so)

  # The proof that the leak check reaches the Vulkan tests: a Vulkan test that leaks one
  # allocation passes only when the leak checker reports it, with the suppressions every sanitizer
  # run uses, and reports nothing it could not name. The Vulkan tests' environment comes after the
  # sanitizer options, so that it would win if it turned the leak check off.
  add_executable(tarvo_leak_check_probe ${testing_dir}/leak_check_probe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../rhi/tests/vulkan_test_support.cpp)
  target_include_directories(tarvo_leak_check_probe PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../rhi/tests)
  target_link_libraries(tarvo_leak_check_probe PRIVATE varne_vulkan GTest::gtest GTest::gtest_main)
  add_dependencies(tarvo_leak_check_probe tarvo_keep_loaded)
  add_test(NAME tarvo_leak_check_probe
    COMMAND ${TARVO_TEST_TMPDIR_LAUNCHER} ${CMAKE_COMMAND} -E env
            "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../scripts/sanitizers/lsan.supp print_suppressions=0"
            "ASAN_OPTIONS=detect_leaks=1 allow_user_segv_handler=1 use_sigaltstack=0"
            ${TARVO_VULKAN_TEST_ENV} $<TARGET_FILE:tarvo_leak_check_probe>)
  set_tests_properties(tarvo_leak_check_probe PROPERTIES
    PASS_REGULAR_EXPRESSION "Direct leak of 4242 byte\\(s\\) in 1 object\\(s\\) allocated from:[^=]*leak_from_a_vulkan_test"
    FAIL_REGULAR_EXPRESSION "unknown module;\\[  FAILED  \\]")
endif()

# The sanitizer options every test of a sanitizer build runs with, in the test's own command
# (TARVO_SANITIZER_TEST_LAUNCHER, before anything else of it), so that a plain ctest in the build
# folder gives CI's answer; scripts/asan.sh and scripts/tsan.sh export the same. Options are
# separated by ':' (the sanitizers take either that or spaces), since a test's command keeps no
# spaces inside an argument. ASan with UBSan: the console RAM reservation and the runtime's own
# signal handlers need these; the crash handler symbolises on the signal stack, and ASan's own
# per-thread stacks are too small for it, so ASan installs none. TSan: concurrentqueue orders its
# slots with atomic_thread_fence, which the sanitizer does not model, so the accesses inside the
# queue are suppressed (everything around it is still checked).
set(TARVO_SANITIZER_TEST_LAUNCHER "")
get_filename_component(sanitizer_files ${CMAKE_CURRENT_LIST_DIR}/../scripts/sanitizers ABSOLUTE)
if(TARVO_SANITIZE STREQUAL "address")
  set(TARVO_SANITIZER_TEST_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/sanitizer_options.sh
    LSAN_OPTIONS=suppressions=${sanitizer_files}/lsan.supp:print_suppressions=0
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:allow_user_segv_handler=1:use_sigaltstack=0
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    --)
elseif(TARVO_SANITIZE STREQUAL "thread")
  set(TARVO_SANITIZER_TEST_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/sanitizer_options.sh
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${sanitizer_files}/tsan.supp
    --)
endif()

# Tests that need a window get an X server of their own from this launcher.
set(TARVO_XVFB_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/xvfb_run.sh)
# The launcher of suites registered ON_X11 too: the X server and the x11 driver only for the tests
# whose environment asks for them (TARVO_TEST_WINDOW=x11).
set(TARVO_WINDOW_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/window_run.sh)
set(TARVO_WINDOW_SCREEN 1280x720x24)

# Header-only helpers every test may include (tarvo/testing/...): each test sees this folder.
set(TARVO_TEST_SUPPORT_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR}/../lib/Veltrane/libtarvo/testing/include)
# What the tests use from outside the tree, each with its Debian package: the tests that need one
# check it at their start (tarvo/testing/outside_needs.hpp), and tarvo_test_needs (below) checks
# that the set-up brings it.
get_filename_component(TARVO_TEST_NEEDS_FILE ${CMAKE_CURRENT_LIST_DIR}/../scripts/test-needs.txt ABSOLUTE)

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

# What one test process needs at its peak, the X servers and programs it starts included, in MiB,
# for each kind of build: <plain>/<AddressSanitizer>/<ThreadSanitizer> (the sanitizers multiply
# memory). The largest measured with scripts/peak_memory.sh (TARVO_PEAK_TESTS) on runs of the
# suite at -j6 (and at -j15 in the plain and ThreadSanitizer builds), with a tenth more. Every
# test takes that many "memory" slots (RESOURCE_GROUPS): with the resource spec
# scripts/run_ctest.sh writes from the machine's memory, CTest starts a test only while its
# figure fits beside those of the tests running; without a spec CTest ignores them.
# TARVO_TEST_MEMORY lists the suites (and tests registered on their own) that need more than
# TARVO_TEST_MEMORY_DEFAULT, which every other suite gets (a test registered on its own and not
# listed declares nothing): a new suite that starts the Vulkan driver, an X server or the program
# is measured and listed. A name that no registration asks for (a renamed or removed suite)
# fails the configuration.
set(TARVO_TEST_MEMORY_DEFAULT 128/192/192)
set(TARVO_TEST_MEMORY
  qx64_app_device_loss_two_tests=384/1920/2944
  qx64_app_device_loss_tests=448/1920/2880
  qx64_texture_tests=192/384/2560
  qx64_app_frames_keep_coming_tests=384/2496/1792
  qx64_pixel_tests_shuffled=576/2432/192
  qx64_app_graphics_options_screen_tests=320/2240/1664
  qx64_app_setup_tests=256/2112/1472
  qx64_app_inspector_screen_tests=256/2112/1536
  tarvoed_argcheck=1920/1792/192
  pondpanic_window_mode_tests=384/1792/1920
  pondpanic_desktop_tests=384/1728/1920
  qx64_pixel_tests=256/1856/1792
  qx64_pixel_tests_x11=288/1920/1920
  qx64_app_present_lifetime_tests=320/1792/1664
  qx64_app_cpu_drawn_interpolated_screen_tests=320/1728/1728
  qx64_app_still_picture_after_discard_tests=448/2496/2496
  qx64_app_targets_changed_tests=576/2624/2624
  qx64_app_tile_copy_after_discard_tests=192/1152/1152
  qx64_app_refill_after_discard_tests=256/2112/1664
  pondpanic_display_tests=296/2640/1856
  tarvoed_effects_tests=128/1792/192
  pondpanic_quiet_start_tests=256/1280/1664
  pondpanic_screen_tests=256/1216/1664
  qx64_app_present_screen_tests=320/1152/1600
  qx64_app_display_lost_screen_tests=320/1152/1600
  qx64_framebuffer_sync_tests=256/1536/1216
  qx64_framebuffer_renderer_draw_tests=256/1536/1152
  tarvo_input_tests=128/1536/192
  qx64_app_cpu_drawn_present_tests=256/1088/1536
  qx64_app_cpu_drawn_present_tests_x11=256/1152/1664
  qx64_app_game_frame_screen_tests=256/1088/1536
  qx64_framebuffer_renderer_tests=320/1536/1216
  qx64_app_context_tests=256/1088/1472
  qx64_app_idle_work_override_tests=256/1024/1408
  qx64_app_present_dump_tests=256/1152/1408
  qx64_raster_gpu_tests=320/1024/1280
  pondpanic_tests=192/704/1216
  qx64_app_output_frame_tests=256/832/1216
  qx64_app_frame_dump_rate_tests=128/1152/192
  qx64_texture_pack_hostile_tests=192/384/832
  tarvo_mods_tests=128/704/704
  pondpanic_menu_tests=128/512/320
  qx64_interpreter_tests=128/256/448
  n64tarvo_tests=128/384/192
  qx64_gpu_spirv_tests=128/384/192
  tarvoui_tests=384/192/192
  qx64_gpu_program_tests=128/192/320
  qx64_gpu_shader_library_tests=128/192/320
  qx64_gpu_framebuffer_transfer_tests=128/192/320
  tarvoui_render_tests=128/192/256
  qx64_texture_cache_gpu_tests=128/192/256)

# tarvo_test_memory(<out> <name>): the test properties that declare the figure of <name> (a suite
# or a test) for this build. scripts/run_ctest.sh reads the largest figure of the tests of the
# folder it runs in from what CTest lists of them, so that its spec is never smaller: a test whose
# figure could never fit would not run at all.
function(tarvo_test_memory out name)
  set_property(GLOBAL APPEND PROPERTY TARVO_TEST_MEMORY_NAMES ${name})
  set(figures ${TARVO_TEST_MEMORY_DEFAULT})
  foreach(entry IN LISTS TARVO_TEST_MEMORY)
    if(entry MATCHES "^${name}=(.*)$")
      set(figures ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT figures MATCHES "^([1-9][0-9]*)/([1-9][0-9]*)/([1-9][0-9]*)$")
    message(FATAL_ERROR "The memory figures of ${name}, \"${figures}\", are not <MiB>/<MiB>/<MiB> (each at least 1)")
  endif()
  if(TARVO_SANITIZE STREQUAL "address")
    set(mib ${CMAKE_MATCH_2})
  elseif(TARVO_SANITIZE STREQUAL "thread")
    set(mib ${CMAKE_MATCH_3})
  else()
    set(mib ${CMAKE_MATCH_1})
  endif()
  set(${out} RESOURCE_GROUPS memory:${mib} PARENT_SCOPE)
endfunction()

# Run once the whole tree is configured: every entry names a suite or test that asked for it.
function(tarvo_check_test_memory)
  get_property(asked GLOBAL PROPERTY TARVO_TEST_MEMORY_NAMES)
  set(unknown "")
  foreach(entry IN LISTS TARVO_TEST_MEMORY)
    if(NOT entry MATCHES "^([A-Za-z0-9_]+)=")
      message(FATAL_ERROR "TARVO_TEST_MEMORY: \"${entry}\" is not <name>=<MiB>/<MiB>/<MiB>")
    endif()
    if(NOT CMAKE_MATCH_1 IN_LIST asked)
      list(APPEND unknown ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(unknown)
    list(JOIN unknown ", " names)
    message(FATAL_ERROR "TARVO_TEST_MEMORY names suites or tests that no registration asks for: ${names}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tarvo_check_test_memory)

function(tarvo_add_gtest name)
  cmake_parse_arguments(T "XVFB;RUN_SERIAL;ON_X11" "SANITIZER_SHARDS" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TARVO_GTEST_SUITES ${name})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${TARVO_TEST_SUPPORT_INCLUDE_DIR})
  target_compile_definitions(${name} PRIVATE TARVO_TEST_NEEDS_FILE="${TARVO_TEST_NEEDS_FILE}")
  # Its tests, and their listing, run inside the launcher.
  add_dependencies(${name} tarvo_test_tmpdir)
  if(TARVO_SANITIZE STREQUAL "address")
    add_dependencies(${name} tarvo_keep_loaded)
  endif()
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
  set(x11_props ${props})
  tarvo_test_memory(memory ${name})
  list(APPEND props ${memory})
  # The sanitizer options, the environment and the X server are set by a launcher around the test
  # executable, used both for test discovery and for each test (an ENVIRONMENT property would keep
  # only the first entry).
  set(launcher ${TARVO_TEST_TMPDIR_LAUNCHER} ${TARVO_SANITIZER_TEST_LAUNCHER})
  if(T_ENV)
    list(APPEND launcher ${CMAKE_COMMAND} -E env ${T_ENV})
  endif()
  if(T_XVFB)
    find_program(XVFB Xvfb REQUIRED)
    list(APPEND launcher ${TARVO_XVFB_LAUNCHER} 1280x720x24)
  endif()
  if(T_ON_X11)
    if(T_XVFB)
      message(FATAL_ERROR "${name}: ON_X11 registers a suite a second time with a window; XVFB gives every test one already")
    endif()
    find_program(XVFB Xvfb REQUIRED)
    list(APPEND launcher ${TARVO_WINDOW_LAUNCHER} ${TARVO_WINDOW_SCREEN})
    tarvo_test_memory(memory ${name}_x11)
    list(APPEND x11_props ${memory} ENVIRONMENT_MODIFICATION TARVO_TEST_WINDOW=set:x11)
  endif()
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${launcher}")
  if(T_SANITIZER_SHARDS AND TARVO_SANITIZE)
    math(EXPR last "${T_SANITIZER_SHARDS} - 1")
    foreach(i RANGE ${last})
      set(shard ${name}.shard_${i}_of_${T_SANITIZER_SHARDS})
      add_test(NAME ${shard} COMMAND ${CMAKE_COMMAND} -E env GTEST_TOTAL_SHARDS=${T_SANITIZER_SHARDS}
               GTEST_SHARD_INDEX=${i} ${launcher} $<TARGET_FILE:${name}>)
      if(props)
        set_tests_properties(${shard} PROPERTIES ${props})
      endif()
      if(T_ON_X11)
        set(shard ${name}_x11.shard_${i}_of_${T_SANITIZER_SHARDS})
        add_test(NAME ${shard} COMMAND ${CMAKE_COMMAND} -E env GTEST_TOTAL_SHARDS=${T_SANITIZER_SHARDS}
                 GTEST_SHARD_INDEX=${i} ${launcher} $<TARGET_FILE:${name}>)
        set_tests_properties(${shard} PROPERTIES ${x11_props})
      endif()
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${name}." PROPERTIES ${props})
    if(T_ON_X11)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "${name}_x11." PROPERTIES ${x11_props})
    endif()
  endif()
endfunction()

# The build and test scripts' own checks: set-up's quiet steps, its apt lists and its wait for
# apt's lock (against stand-ins of the package tools), the needs check's own logic (against a small
# apt repository the test makes), and the memory CTest is given. A check whose tool the machine
# lacks ends with 77: skipped, with its reason in its output.
foreach(script setup check_test_needs run_ctest)
  add_test(NAME tarvo_scripts_${script}
           COMMAND ${TARVO_TEST_TMPDIR_LAUNCHER} bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/tests/${script}_tests.sh)
  set_tests_properties(tarvo_scripts_${script} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
# Every test's temporary folder is its own and goes when it ends; every test of this build runs so.
# This one test runs outside the launcher it checks: a launcher that lost its test's status would
# pass it too (it makes and removes its own folder in TMPDIR).
add_test(NAME tarvo_scripts_test_tmpdir
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/tests/test_tmpdir_tests.sh
                 ${TARVO_TEST_TMPDIR_LAUNCHER} ${CMAKE_BINARY_DIR})
# The set-up brings what the tests use: every package scripts/test-needs.txt names is among the
# packages scripts/setup.sh installs or their dependencies (as apt resolves them on an empty
# machine), and on this machine each thing listed comes from its package. Where the system has no
# apt lists it uses those the set-up fetched into the build folder; with none at all it cannot
# know, and is skipped (status 77) saying why.
find_program(TARVO_TEST_NEEDS_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME tarvo_test_needs
         COMMAND ${TARVO_TEST_TMPDIR_LAUNCHER} ${TARVO_TEST_NEEDS_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/../scripts/check_test_needs.py
                 --needs ${TARVO_TEST_NEEDS_FILE} --lists ${CMAKE_BINARY_DIR}/apt-lists)
set_tests_properties(tarvo_test_needs PROPERTIES SKIP_RETURN_CODE 77)
