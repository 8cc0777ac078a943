# The floor an idle launcher is measured against (bench/idle_cpu.py): sleep 1 ms, pump events.
find_package(SDL2 REQUIRED)
add_executable(idle_floor idle_floor.cpp)
target_link_libraries(idle_floor PRIVATE SDL2::SDL2 tarvo_platform)
