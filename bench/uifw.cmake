# UI framework: resource-handle lookups and state-style switching.
if(TARGET tarvoui)
  add_executable(tarvoui_framework_bench ${CMAKE_CURRENT_LIST_DIR}/uifw_bench.cpp)
  target_link_libraries(tarvoui_framework_bench PRIVATE tarvoui benchmark::benchmark)
endif()
