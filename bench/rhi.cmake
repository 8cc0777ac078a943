# varne: allocator and command-recording benchmarks.
add_executable(varne_bench ${CMAKE_CURRENT_SOURCE_DIR}/rhi_bench.cpp)
target_link_libraries(varne_bench PRIVATE varne_vulkan benchmark::benchmark)
