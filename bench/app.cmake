# Renderer application: how close the precise sleep lands to its target, next to a plain sleep.
add_executable(qx64_app_bench app_bench.cpp)
target_link_libraries(qx64_app_bench PRIVATE qx64 tarvo_platform benchmark::benchmark)
