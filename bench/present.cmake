# Renderer presentation: frames drawn into a window's swap chain and presented, on lavapipe.
# Needs an X server: xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/qx64_present_bench
add_executable(qx64_present_bench present_bench.cpp)
target_link_libraries(qx64_present_bench PRIVATE qx64_app benchmark::benchmark)
