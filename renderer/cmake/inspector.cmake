# The renderer inspector's parts that need no window: matrices, the debug-draw context, the free
# camera and draw-call picking.
file(GLOB QX64_INSPECTOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../src/inspector/*.cpp)
add_library(qx64_inspector STATIC ${QX64_INSPECTOR_SOURCES})
target_include_directories(qx64_inspector PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../include)
target_compile_options(qx64_inspector PRIVATE -Wall -Wextra)

tarvo_add_gtest(qx64_inspector_logic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/inspector/inspector_logic_tests.cpp
  LIBS qx64_inspector)
