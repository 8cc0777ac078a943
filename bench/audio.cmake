# The translated audio microcode: one representative audio task (8 voices, just over 1/60 s of
# output at 32 kHz).
if(TARGET tarvo_aspmain)
  add_executable(tarvo_audio_bench ${CMAKE_CURRENT_LIST_DIR}/audio_bench.cpp)
  target_include_directories(tarvo_audio_bench PRIVATE ${PROJECT_SOURCE_DIR}/TarvoedFuncs/aspMain_rsp/tests)
  target_link_libraries(tarvo_audio_bench PRIVATE tarvo_aspmain tarvo_core benchmark::benchmark)
endif()
