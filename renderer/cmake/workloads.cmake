# The framebuffer renderer and the workload upload sets (their sources are picked up with the rest
# of src/gpu by gpu.cmake). Their tests draw on lavapipe with the validation layer.
foreach(test_name framebuffer_renderer_tests framebuffer_renderer_draw_tests workload_uploader_tests)
  tarvo_add_gtest(qx64_${test_name}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/${test_name}.cpp ${QX64_GPU_TEST_SUPPORT}
    LIBS qx64 varne_vulkan PkgConfig::QX64_XXHASH
    ENV ${QX64_GPU_VULKAN_ENV})
  target_include_directories(qx64_${test_name} PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests
    ${CMAKE_CURRENT_LIST_DIR}/../tests/interpreter ${QX64_RASTER_OUT})
  target_compile_options(qx64_${test_name} PRIVATE -Wno-missing-field-initializers)
endforeach()
