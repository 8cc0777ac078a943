# GPU side of the renderer: render workers and buffer uploaders, layout and descriptor-set
# builders, the built-in descriptor sets and the built-in shader library. The shader programs
# (GLSL in renderer/shaders) are compiled to SPIR-V at build time, checked and embedded.
file(GLOB QX64_GPU_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../src/gpu/*.cpp)
target_sources(qx64 PRIVATE ${QX64_GPU_SOURCES})
target_link_libraries(qx64 PUBLIC varne Threads::Threads)

# The built-in programs: name, source, preprocessor definitions. Each is compiled to a SPIR-V 1.0
# module with the entry point of its stage, checked with spirv-val, and all are embedded as words.
find_program(QX64_GLSLANG glslangValidator REQUIRED)
find_program(QX64_SPIRV_VAL spirv-val REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QX64_SHADER_DIR ${CMAKE_CURRENT_LIST_DIR}/../shaders)
set(QX64_SHADER_OUT ${CMAKE_CURRENT_BINARY_DIR}/builtin_shaders)
file(MAKE_DIRECTORY ${QX64_SHADER_OUT})
set(QX64_BUILTIN_PROGRAMS
  "fullScreenVS|fullscreen.vert|"
  "videoInterfacePS|video_interface.frag|"
  "videoInterfacePixelScalingPS|video_interface.frag|PIXEL_SCALING"
  "textureCopyPS|texture_copy.frag|"
  "textureResolve2PS|texture_copy.frag|SAMPLES=2"
  "textureResolve4PS|texture_copy.frag|SAMPLES=4"
  "textureResolve8PS|texture_copy.frag|SAMPLES=8"
  "fbChangesDrawColorPS|fb_changes_draw.frag|"
  "fbChangesDrawDepthPS|fb_changes_draw.frag|DEPTH"
  "rtCopyDepthToColorPS|rt_copy_depth_to_color.frag|"
  "rtCopyDepthToColorMS2PS|rt_copy_depth_to_color.frag|SAMPLES=2"
  "rtCopyDepthToColorMS4PS|rt_copy_depth_to_color.frag|SAMPLES=4"
  "rtCopyDepthToColorMS8PS|rt_copy_depth_to_color.frag|SAMPLES=8"
  "rtCopyColorToDepthPS|rt_copy_color_to_depth.frag|"
  "rtCopyColorToDepthMS2PS|rt_copy_color_to_depth.frag|SAMPLES=2"
  "rtCopyColorToDepthMS4PS|rt_copy_color_to_depth.frag|SAMPLES=4"
  "rtCopyColorToDepthMS8PS|rt_copy_color_to_depth.frag|SAMPLES=8"
  "lightingComposePS|lighting_compose.frag|"
  "postProcessPS|post_process.frag|"
  "bufferVisualizationPS|buffer_visualization.frag|"
  "bufferVisualizationSampled1DPS|buffer_visualization.frag|SAMPLED_1D"
  "bicubicScalingCS|bicubic_scaling.comp|"
  "boxFilterCS|box_filter.comp|"
  "idleCS|idle.comp|"
  "fbChangesClearCS|fb_changes_clear.comp|"
  "fbChangesCompareCS|fb_changes.comp|COMPARE"
  "fbChangesFullCS|fb_changes.comp|"
  "fbReinterpretCS|fb_reinterpret.comp|"
  "fbReadbackColorCS|fb_readback_color.comp|"
  "fbReadbackDepthCS|fb_readback_depth.comp|"
  "fbReadbackDepthMSCS|fb_readback_depth.comp|MULTISAMPLED"
  "textureFilterCS|texture_filter.comp|"
  "histogramAverageCS|histogram_average.comp|"
  "histogramClearCS|histogram_clear.comp|"
  "histogramSetCS|histogram_set.comp|"
  "luminanceHistogramCS|luminance_histogram.comp|"
  "rspModifyCS|rsp_modify.comp|"
  "rspProcessCS|rsp_process.comp|"
  "rspSmoothNormalCS|rsp_smooth_normal.comp|"
  "rspWorldCS|rsp_world.comp|"
  "rspVertexTestZCS|rsp_vertex_test_z.comp|"
  "rspVertexTestZMSCS|rsp_vertex_test_z.comp|MULTISAMPLED"
  "textureDecodeCS|texture_decode.comp|")
set(QX64_SPIRV_FILES "")
set(QX64_EMBED_ARGS "")
foreach(entry IN LISTS QX64_BUILTIN_PROGRAMS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 source)
  list(LENGTH fields count)
  set(defines "")
  if(count GREATER 2)
    list(GET fields 2 define)
    if(NOT define STREQUAL "")
      set(defines "-D${define}")
    endif()
  endif()
  if(source MATCHES "\\.vert$")
    set(entry_point VSMain)
  elseif(source MATCHES "\\.frag$")
    set(entry_point PSMain)
  else()
    set(entry_point CSMain)
  endif()
  set(spv ${QX64_SHADER_OUT}/${name}.spv)
  add_custom_command(OUTPUT ${spv}
    COMMAND ${QX64_GLSLANG} -V --target-env vulkan1.0 --quiet -e ${entry_point} --source-entrypoint main
            ${defines} -o ${spv} ${QX64_SHADER_DIR}/${source}
    COMMAND ${QX64_SPIRV_VAL} --target-env vulkan1.0 ${spv}
    DEPENDS ${QX64_SHADER_DIR}/${source} ${QX64_SHADER_DIR}/common.glsl
    COMMENT "Compiling and checking built-in program ${name}"
    VERBATIM)
  list(APPEND QX64_SPIRV_FILES ${spv})
  list(APPEND QX64_EMBED_ARGS "${name}=${spv}")
endforeach()
add_custom_command(OUTPUT ${QX64_SHADER_OUT}/builtin_shaders.cpp ${QX64_SHADER_OUT}/builtin_shaders.hpp
  COMMAND Python3::Interpreter ${QX64_SHADER_DIR}/embed_spirv.py ${QX64_SHADER_OUT}/builtin_shaders.cpp
          ${QX64_SHADER_OUT}/builtin_shaders.hpp ${QX64_EMBED_ARGS}
  DEPENDS ${QX64_SPIRV_FILES} ${QX64_SHADER_DIR}/embed_spirv.py
  COMMENT "Embedding the built-in programs"
  VERBATIM)
target_sources(qx64 PRIVATE ${QX64_SHADER_OUT}/builtin_shaders.cpp)
target_include_directories(qx64 PRIVATE ${QX64_SHADER_OUT})

# Vulkan tests run on lavapipe with the validation layer and fail on any validation error.
set(QX64_GPU_VULKAN_ENV
  ${TARVO_VULKAN_TEST_ENV})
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

tarvo_add_gtest(qx64_gpu_layout_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/layout_builder_tests.cpp
  LIBS qx64)

tarvo_add_gtest(qx64_gpu_shader_library_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/shader_library_tests.cpp ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan
  ENV ${QX64_GPU_VULKAN_ENV})
target_include_directories(qx64_gpu_shader_library_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests)
target_compile_options(qx64_gpu_shader_library_tests PRIVATE -Wno-missing-field-initializers)

tarvo_add_gtest(qx64_gpu_program_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/shader_program_tests.cpp ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan
  ENV ${QX64_GPU_VULKAN_ENV})
target_include_directories(qx64_gpu_program_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests)
target_compile_options(qx64_gpu_program_tests PRIVATE -Wno-missing-field-initializers)

tarvo_add_gtest(qx64_gpu_workload_buffer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/workload_buffer_tests.cpp ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan
  ENV ${QX64_GPU_VULKAN_ENV})
target_include_directories(qx64_gpu_workload_buffer_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests
  ${CMAKE_CURRENT_LIST_DIR}/../tests/interpreter)

tarvo_add_gtest(qx64_workload_matcher_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/workload_matcher_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/interpolation_builder_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/workload_matcher_frame_tests.cpp
  LIBS qx64 PkgConfig::QX64_XXHASH)
target_include_directories(qx64_workload_matcher_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/interpreter)

tarvo_add_gtest(qx64_workload_matcher_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/workload_matcher_gpu_tests.cpp ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan
  ENV ${QX64_GPU_VULKAN_ENV})
target_include_directories(qx64_workload_matcher_gpu_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests)
target_compile_options(qx64_workload_matcher_gpu_tests PRIVATE -Wno-missing-field-initializers)
