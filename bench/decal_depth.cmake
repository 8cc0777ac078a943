# The framebuffer renderer's decals on lavapipe: a frame of 64 small decals, each after a
# depth-writing draw, at twice the native size with 4 samples, against the same frame with the
# decals drawn without the depth rule. Run: build/bench/qx64_decal_depth_bench
add_executable(qx64_decal_depth_bench decal_depth_bench.cpp)
target_link_libraries(qx64_decal_depth_bench PRIVATE qx64 varne_vulkan benchmark::benchmark)
