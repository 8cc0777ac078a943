# Console OS layer: hand-off between console threads.
add_executable(ostrel_bench ${CMAKE_CURRENT_SOURCE_DIR}/ostrel_bench.cpp)
target_link_libraries(ostrel_bench PRIVATE ostrel tarvo_core benchmark::benchmark)
