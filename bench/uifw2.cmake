# UI runtime: SDL events through the UI event queue, and a UI frame draining a burst of input.
if(TARGET tarvoui)
  add_executable(tarvoui_runtime_bench ${CMAKE_CURRENT_LIST_DIR}/uifw2_bench.cpp)
  target_link_libraries(tarvoui_runtime_bench PRIVATE tarvoui benchmark::benchmark)
endif()
