# A frame of 300 varied draw calls over two framebuffers against an empty frame, on lavapipe: the
# CPU cost per draw call of interpreting and uploading it, and the frame rate in windows of
# 320x240 and 1280x960. Needs an X server:
# xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/qx64_pixel_frame_bench
add_executable(qx64_pixel_frame_bench pixel_frame_bench.cpp ${PROJECT_SOURCE_DIR}/renderer/tests/pixels/pixel_suite.cpp)
target_link_libraries(qx64_pixel_frame_bench PRIVATE qx64_app PkgConfig::QX64_BENCH_XXHASH benchmark::benchmark)
target_include_directories(qx64_pixel_frame_bench PRIVATE ${PROJECT_SOURCE_DIR}/renderer/tests/pixels)
