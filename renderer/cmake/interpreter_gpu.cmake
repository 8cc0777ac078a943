# The interpreter's synchronous framebuffer rendering on lavapipe: full syncs that render their
# framebuffer pairs and read them back into console RAM, deferred readbacks and CPU writes, and
# the framebuffer operations recorded before the pairs.
file(GLOB QX64_INTERPRETER_GPU_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../tests/interpreter_gpu/*.cpp)
tarvo_add_gtest(qx64_framebuffer_sync_tests
  SOURCES ${QX64_INTERPRETER_GPU_TESTS} ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan PkgConfig::QX64_XXHASH
  ENV ${QX64_GPU_VULKAN_ENV})
target_include_directories(qx64_framebuffer_sync_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu ${CMAKE_CURRENT_LIST_DIR}/../tests/interpreter)
target_compile_options(qx64_framebuffer_sync_tests PRIVATE -Wno-missing-field-initializers)
