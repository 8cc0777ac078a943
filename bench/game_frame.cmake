# A synthetic game frame interpreted, rendered by the workload thread and presented, on lavapipe.
# Needs an X server: xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/qx64_game_frame_bench
add_executable(qx64_game_frame_bench game_frame_bench.cpp)
target_link_libraries(qx64_game_frame_bench PRIVATE qx64_app benchmark::benchmark)
target_include_directories(qx64_game_frame_bench PRIVATE ${PROJECT_SOURCE_DIR}/renderer/tests/interpreter)
