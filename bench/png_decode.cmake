# PNG decoding: the whole memory of a pack image's decode against the pack total, and the time.
find_package(ZLIB REQUIRED)
add_executable(tarvo_png_bench png_decode_bench.cpp)
target_link_libraries(tarvo_png_bench PRIVATE tarvo_png ZLIB::ZLIB benchmark::benchmark)
# The hand-made PNG files' chunk writer the tests use too.
target_include_directories(tarvo_png_bench PRIVATE ${TARVO_TEST_SUPPORT_INCLUDE_DIR})
