# Script command handlers that call the game's services: movement bindings, name slot texts,
# display bits and opacity, scene settings, display settings and service calls.
tarvo_add_gtest(tarvoed_script_service_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_service_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
