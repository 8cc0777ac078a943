# The UI's render back-end drawing a launcher-like frame on lavapipe, untextured geometry through
# its colour-only shader against the same frame through the texture sample over a white texel.
# Run: build/bench/tarvoui_draw_bench (LP_NUM_THREADS=1 puts the whole raster on one thread)
if(TARGET tarvoui_render)
  add_executable(tarvoui_draw_bench ${CMAKE_CURRENT_LIST_DIR}/ui_draw_bench.cpp)
  target_link_libraries(tarvoui_draw_bench PRIVATE tarvoui_render varne_vulkan benchmark::benchmark)
  target_include_directories(tarvoui_draw_bench PRIVATE ${PROJECT_SOURCE_DIR}/lib/TarvoFrontend/render/tests)
  target_compile_definitions(tarvoui_draw_bench PRIVATE TARVO_BENCH_FONT_DIR="${TARVOUI_TEST_FONT_DIR}")
endif()
