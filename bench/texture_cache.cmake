# Renderer texture cache: the per-draw-call lookup against a locked hash-map find.
add_executable(qx64_texture_cache_bench texture_cache_bench.cpp)
target_link_libraries(qx64_texture_cache_bench PRIVATE qx64 benchmark::benchmark)
