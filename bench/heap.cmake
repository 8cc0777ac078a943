# The runtime heap: allocation and freeing take constant time.
add_executable(tarvo_heap_bench ${CMAKE_CURRENT_SOURCE_DIR}/heap_bench.cpp)
target_link_libraries(tarvo_heap_bench PRIVATE tarvo_core benchmark::benchmark)
