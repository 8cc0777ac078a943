# GPU side of the renderer: render workers and buffer uploaders, layout and descriptor-set
# builders, the built-in descriptor sets and the built-in shader library. The shader programs
# (GLSL in renderer/shaders) are compiled to SPIR-V at build time, checked and embedded.
file(GLOB QX64_GPU_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../src/gpu/*.cpp)
target_sources(qx64 PRIVATE ${QX64_GPU_SOURCES})
target_link_libraries(qx64 PUBLIC varne Threads::Threads)

# Vulkan tests run on lavapipe with the validation layer and fail on any validation error.
set(QX64_GPU_VULKAN_ENV
  VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
  VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
  VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation
  VK_LAYER_PATH=/usr/share/vulkan/explicit_layer.d
  LP_NUM_THREADS=2)
set(QX64_GPU_TEST_SUPPORT ${CMAKE_SOURCE_DIR}/rhi/tests/vulkan_test_support.cpp)

tarvo_add_gtest(qx64_gpu_worker_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/worker_tests.cpp ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan
  ENV ${QX64_GPU_VULKAN_ENV})
target_include_directories(qx64_gpu_worker_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests)

tarvo_add_gtest(qx64_gpu_uploader_map_failure_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/uploader_map_failure_tests.cpp ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan
  ENV ${QX64_GPU_VULKAN_ENV} VARNE_LOSE_DEVICE_AFTER=0)
target_include_directories(qx64_gpu_uploader_map_failure_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests)
