# Layout of a settings-page-sized document in the UI document engine.
if(TARGET tarvoui_engine)
  add_executable(tarvoui_layout_bench ${CMAKE_CURRENT_LIST_DIR}/ui_layout_bench.cpp)
  target_link_libraries(tarvoui_layout_bench PRIVATE tarvoui_engine benchmark::benchmark)
endif()
