# Live translator: translation speed and generated code against an interpreter.
if(TARGET n64tarvo)
  add_executable(n64tarvo_bench ${CMAKE_CURRENT_SOURCE_DIR}/translator_bench.cpp)
  target_include_directories(n64tarvo_bench PRIVATE ${PROJECT_SOURCE_DIR}/lib/Veltrane/N64Tarvo/tests)
  target_link_libraries(n64tarvo_bench PRIVATE n64tarvo benchmark::benchmark)
endif()
