# Renderer workload matcher: the pair sort against a comparison sort, and one matching cycle.
add_executable(qx64_workload_matcher_bench workload_matcher_bench.cpp)
target_link_libraries(qx64_workload_matcher_bench PRIVATE qx64 benchmark::benchmark)
