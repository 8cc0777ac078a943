# Renderer foundations: microcode detection, VI arithmetic, settings parsing.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QX64_BENCH_XXHASH REQUIRED IMPORTED_TARGET libxxhash)
add_executable(qx64_bench renderer_bench.cpp)
target_link_libraries(qx64_bench PRIVATE qx64 PkgConfig::QX64_BENCH_XXHASH benchmark::benchmark)
