# Renderer textures: TMEM hashing per textured draw call and TMEM load replays per frame.
add_executable(qx64_texture_bench textures_bench.cpp)
target_link_libraries(qx64_texture_bench PRIVATE qx64 tarvo_core PkgConfig::QX64_BENCH_XXHASH benchmark::benchmark)
