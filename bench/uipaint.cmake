# Painting and input on a settings-page-sized document in the UI document engine.
if(TARGET tarvoui_engine)
  add_executable(tarvoui_paint_bench ${CMAKE_CURRENT_LIST_DIR}/ui_paint_bench.cpp)
  target_link_libraries(tarvoui_paint_bench PRIVATE tarvoui_engine benchmark::benchmark)
  target_compile_definitions(tarvoui_paint_bench PRIVATE TARVO_BENCH_FONT_DIR="${TARVOUI_TEST_FONT_DIR}")
endif()
