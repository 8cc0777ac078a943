# The texture cache's threads: their queues without GPU workers (also run under ThreadSanitizer
# by scripts/tsan.sh), and the decode path on lavapipe with the validation layer.
tarvo_add_gtest(qx64_texture_cache_thread_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/texture_cache/texture_cache_thread_tests.cpp
  LIBS qx64)

tarvo_add_gtest(qx64_texture_cache_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/texture_cache/texture_cache_gpu_tests.cpp ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan
  ENV ${QX64_GPU_VULKAN_ENV})
target_include_directories(qx64_texture_cache_gpu_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu)

# Texture packs loaded into the cache without GPU workers.
tarvo_add_gtest(qx64_texture_pack_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/texture_cache/texture_packs_tests.cpp
  LIBS qx64 PkgConfig::QX64_STB ZLIB::ZLIB PkgConfig::QX64_ZSTD)
target_include_directories(qx64_texture_pack_tests PRIVATE ${PROJECT_SOURCE_DIR}/lib/Veltrane/libtarvo/tests)
target_compile_options(qx64_texture_pack_tests PRIVATE -Wno-missing-field-initializers)

# Hostile texture packs loaded as enabling a pack loads them, with the heap's peak measured.
tarvo_add_gtest(qx64_texture_pack_hostile_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/texture_cache/hostile_packs_tests.cpp
  LIBS qx64 tarvo_largest_allocation PkgConfig::QX64_STB ZLIB::ZLIB PkgConfig::QX64_ZSTD)
target_include_directories(qx64_texture_pack_hostile_tests PRIVATE ${PROJECT_SOURCE_DIR}/lib/Veltrane/libtarvo/tests)

# Texture-pack images and a pack shown through the cache, on lavapipe with the validation layer.
tarvo_add_gtest(qx64_texture_pack_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/texture_cache/texture_packs_gpu_tests.cpp ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan PkgConfig::QX64_STB
  ENV ${QX64_GPU_VULKAN_ENV})
target_include_directories(qx64_texture_pack_gpu_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu)

# Pack images that cannot become textures (an upload buffer that cannot be had, a file that is
# no image), on lavapipe with the validation layer.
tarvo_add_gtest(qx64_texture_pack_refusal_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/texture_cache/pack_image_refusal_gpu_tests.cpp ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan PkgConfig::QX64_STB
  ENV ${QX64_GPU_VULKAN_ENV})
target_include_directories(qx64_texture_pack_refusal_gpu_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu)
