# Input: one controller read of the four console controllers (profiles, keyboard and a virtual
# controller), as the console thread makes it every frame.
if(TARGET tarvo_input)
  add_executable(tarvo_input_bench ${CMAKE_CURRENT_LIST_DIR}/input_bench.cpp)
  target_link_libraries(tarvo_input_bench PRIVATE tarvo_input benchmark::benchmark)
endif()
