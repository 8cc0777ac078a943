# Downloads made to be slow or large: staging zips of 100,000 entries, manifests of 100,000
# Enum choices, texture packs nested too deep or claiming a terabyte.
add_executable(hostile_input_bench hostile_input_bench.cpp)
target_link_libraries(hostile_input_bench PRIVATE qx64 tarvo_core benchmark::benchmark)
target_include_directories(hostile_input_bench PRIVATE ${PROJECT_SOURCE_DIR}/lib/Veltrane/libtarvo/tests)
