# Raster pipeline state, raster shader text and the raster shader cache (sources are picked up
# with the rest of src/gpu by gpu.cmake).
tarvo_add_gtest(qx64_raster_pipeline_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/raster_pipeline_tests.cpp
  LIBS qx64 PkgConfig::QX64_XXHASH)

# The raster programs: ubershader vertex and pixel programs in the variants the specialiser
# picks from (pixel programs with and without descriptor indexing), and the three post-blend
# dither programs. Debug instructions are stripped: the specialiser's parser takes none. Compiled, checked and embedded like the
# built-in library, in a namespace of their own.
set(QX64_RASTER_PROGRAMS
  "rasterVS|raster.vert|"
  "rasterNoFlatVS|raster.vert|NO_FLAT"
  "rasterPS|raster.frag|"
  "rasterMSPS|raster.frag|MULTISAMPLED"
  "rasterNoFlatPS|raster.frag|NO_FLAT"
  "rasterNoFlatMSPS|raster.frag|NO_FLAT,MULTISAMPLED"
  "rasterIndexingPS|raster.frag|DESCRIPTOR_INDEXING"
  "rasterIndexingMSPS|raster.frag|DESCRIPTOR_INDEXING,MULTISAMPLED"
  "rasterIndexingNoFlatPS|raster.frag|DESCRIPTOR_INDEXING,NO_FLAT"
  "rasterIndexingNoFlatMSPS|raster.frag|DESCRIPTOR_INDEXING,NO_FLAT,MULTISAMPLED"
  "postBlendAddPS|raster_post_blend.frag|MODE=0"
  "postBlendSubtractPS|raster_post_blend.frag|MODE=1"
  "postBlendSubtractNegativePS|raster_post_blend.frag|MODE=2")
# The programs' local variables become values (SSA form), so that specialising folds the
# selections that depend on the description instead of leaving them behind loads and stores.
find_program(QX64_SPIRV_OPT spirv-opt REQUIRED)
set(QX64_RASTER_SSA_PASSES --scalar-replacement=0 --eliminate-local-single-block --eliminate-local-single-store --ssa-rewrite)
set(QX64_RASTER_OUT ${CMAKE_CURRENT_BINARY_DIR}/raster_shaders)
file(MAKE_DIRECTORY ${QX64_RASTER_OUT})
set(QX64_RASTER_SPIRV "")
set(QX64_RASTER_EMBED_ARGS "")
foreach(entry IN LISTS QX64_RASTER_PROGRAMS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 source)
  list(GET fields 2 define_list)
  string(REPLACE "," ";" define_list "${define_list}")
  set(defines "")
  foreach(define IN ITEMS ${define_list})
    list(APPEND defines "-D${define}")
  endforeach()
  if(source MATCHES "\\.vert$")
    set(entry_point VSMain)
  else()
    set(entry_point PSMain)
  endif()
  set(spv ${QX64_RASTER_OUT}/${name}.spv)
  add_custom_command(OUTPUT ${spv}
    COMMAND ${QX64_GLSLANG} -V -g0 --target-env vulkan1.0 --quiet -e ${entry_point} --source-entrypoint main
            ${defines} -o ${spv}.unoptimized ${QX64_SHADER_DIR}/${source}
    COMMAND ${QX64_SPIRV_OPT} ${QX64_RASTER_SSA_PASSES} -o ${spv} ${spv}.unoptimized
    COMMAND ${QX64_SPIRV_VAL} --target-env vulkan1.0 ${spv}
    DEPENDS ${QX64_SHADER_DIR}/${source}
    COMMENT "Compiling and checking raster program ${name}"
    VERBATIM)
  list(APPEND QX64_RASTER_SPIRV ${spv})
  list(APPEND QX64_RASTER_EMBED_ARGS "${name}=${spv}")
endforeach()
add_custom_command(OUTPUT ${QX64_RASTER_OUT}/raster_shaders.cpp ${QX64_RASTER_OUT}/raster_shaders.hpp
  COMMAND Python3::Interpreter ${QX64_SHADER_DIR}/embed_spirv.py ${QX64_RASTER_OUT}/raster_shaders.cpp.in
          ${QX64_RASTER_OUT}/raster_shaders.hpp.in ${QX64_RASTER_EMBED_ARGS}
  COMMAND sed -e "s/QX64::shaders/QX64::rasterShaders/g" -e "s/raster_shaders.hpp.in/raster_shaders.hpp/g"
          ${QX64_RASTER_OUT}/raster_shaders.cpp.in > ${QX64_RASTER_OUT}/raster_shaders.cpp
  COMMAND sed -e "s/QX64::shaders/QX64::rasterShaders/g" ${QX64_RASTER_OUT}/raster_shaders.hpp.in
          > ${QX64_RASTER_OUT}/raster_shaders.hpp
  DEPENDS ${QX64_RASTER_SPIRV} ${QX64_SHADER_DIR}/embed_spirv.py
  COMMENT "Embedding the raster programs"
  VERBATIM)
target_sources(qx64 PRIVATE ${QX64_RASTER_OUT}/raster_shaders.cpp)
target_include_directories(qx64 PRIVATE ${QX64_RASTER_OUT})

tarvo_add_gtest(qx64_raster_shader_cache_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/raster_shader_cache_tests.cpp
  LIBS qx64)

tarvo_add_gtest(qx64_raster_gpu_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/raster_gpu_tests.cpp ${QX64_GPU_TEST_SUPPORT}
  LIBS qx64 varne_vulkan
  ENV ${QX64_GPU_VULKAN_ENV})
target_include_directories(qx64_raster_gpu_tests PRIVATE ${CMAKE_SOURCE_DIR}/rhi/tests)
target_compile_options(qx64_raster_gpu_tests PRIVATE -Wno-missing-field-initializers)
