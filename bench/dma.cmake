# Cartridge DMA throughput.
add_executable(tarvo_dma_bench ${CMAKE_CURRENT_SOURCE_DIR}/dma_bench.cpp)
target_link_libraries(tarvo_dma_bench PRIVATE tarvo_core benchmark::benchmark)
