# GPU side of the renderer, second part: the SPIR-V module parser and specialiser, the shader
# compiler, render targets with their manager, binding cache and texture pool, and the transfers
# of framebuffer pixels between console RAM and render targets. The sources live in src/gpu/ and
# are part of the qx64 library through gpu.cmake; this fragment adds what they need.
find_package(SPIRV-Tools REQUIRED)
find_package(SPIRV-Tools-opt REQUIRED)
find_package(glslang REQUIRED)
pkg_check_modules(QX64_SHADERC REQUIRED IMPORTED_TARGET shaderc_combined)

# The opcode names that the parser's messages use, from the SPIR-V core grammar.
find_file(QX64_SPIRV_GRAMMAR spirv.core.grammar.json PATHS /usr/include/spirv/unified1 REQUIRED NO_DEFAULT_PATH)
set(QX64_SPIRV_GEN ${CMAKE_CURRENT_BINARY_DIR}/spirv_generated)
file(MAKE_DIRECTORY ${QX64_SPIRV_GEN})
add_custom_command(OUTPUT ${QX64_SPIRV_GEN}/spirv_opcode_names.inc
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/../tools/spirv_opcode_names.py ${QX64_SPIRV_GRAMMAR}
          ${QX64_SPIRV_GEN}/spirv_opcode_names.inc
  DEPENDS ${QX64_SPIRV_GRAMMAR} ${CMAKE_CURRENT_LIST_DIR}/../tools/spirv_opcode_names.py
  COMMENT "Writing the SPIR-V opcode name table"
  VERBATIM)
target_sources(qx64 PRIVATE ${QX64_SPIRV_GEN}/spirv_opcode_names.inc)
target_include_directories(qx64 PRIVATE ${QX64_SPIRV_GEN})
# Debian's combined shaderc archive holds shaderc alone; glslang and the SPIR-V tools come separately.
target_link_libraries(qx64 PRIVATE PkgConfig::QX64_SHADERC glslang::glslang glslang::SPIRV glslang::HLSL
  SPIRV-Tools-opt SPIRV-Tools-static)

tarvo_add_gtest(qx64_gpu_spirv_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/spirv_parser_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/spirv_optimizer_tests.cpp
  LIBS qx64 SPIRV-Tools-static)
# The built-in programs serve as real compiler output.
target_include_directories(qx64_gpu_spirv_tests PRIVATE ${QX64_SHADER_OUT})

tarvo_add_gtest(qx64_gpu_shader_compiler_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/shader_compiler_tests.cpp
  LIBS qx64 SPIRV-Tools-static)

tarvo_add_gtest(qx64_gpu_render_target_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/render_target_tests.cpp ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan
  ENV ${QX64_GPU_VULKAN_ENV})
target_include_directories(qx64_gpu_render_target_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests)
target_compile_options(qx64_gpu_render_target_tests PRIVATE -Wno-missing-field-initializers)

tarvo_add_gtest(qx64_gpu_framebuffer_transfer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/framebuffer_transfer_tests.cpp ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan
  ENV ${QX64_GPU_VULKAN_ENV})
target_include_directories(qx64_gpu_framebuffer_transfer_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests)
target_compile_options(qx64_gpu_framebuffer_transfer_tests PRIVATE -Wno-missing-field-initializers)
