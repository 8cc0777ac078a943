# The display-list interpreter: command dispatch, drawing handlers and the runaway-list bound.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QX64_INTERPRETER_BENCH_XXHASH REQUIRED IMPORTED_TARGET libxxhash)
add_executable(qx64_interpreter_bench interpreter_bench.cpp)
target_link_libraries(qx64_interpreter_bench PRIVATE qx64 tarvo_core PkgConfig::QX64_INTERPRETER_BENCH_XXHASH
  benchmark::benchmark)
