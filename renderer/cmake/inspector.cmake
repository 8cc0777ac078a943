# The renderer inspector's parts that need no window: matrices, the debug-draw context, the free
# camera and draw-call picking.
file(GLOB QX64_INSPECTOR_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../src/inspector/*.cpp)
add_library(qx64_inspector STATIC ${QX64_INSPECTOR_SOURCES})
target_include_directories(qx64_inspector PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../include)
target_compile_options(qx64_inspector PRIVATE -Wall -Wextra)

tarvo_add_gtest(qx64_inspector_logic_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/inspector/inspector_logic_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/inspector/debugger_labels_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/inspector/texture_replacement_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/inspector/combiner_text_tests.cpp
  LIBS qx64_inspector)

# The inspector's window side: Dear ImGui (the distribution's core library) with its SDL2 and
# Vulkan back-ends, which the distribution ships as sources. The Vulkan back-end keeps function
# pointers of its own, loaded through the instance.
pkg_check_modules(QX64_IMGUI REQUIRED IMPORTED_TARGET imgui)
set(QX64_IMGUI_BACKENDS /usr/share/doc/libimgui-dev/examples/backends)
add_library(qx64_imgui_backends STATIC
  ${QX64_IMGUI_BACKENDS}/imgui_impl_sdl.cpp
  ${QX64_IMGUI_BACKENDS}/imgui_impl_vulkan.cpp)
target_include_directories(qx64_imgui_backends SYSTEM PUBLIC /usr/include/imgui /usr/include/imgui/backends)
# Third-party sources: their warnings are not ours to mend, and must not fail a TARVO_WERROR build.
target_compile_options(qx64_imgui_backends PRIVATE -w)
target_compile_definitions(qx64_imgui_backends PUBLIC IMGUI_IMPL_VULKAN_NO_PROTOTYPES)
target_link_libraries(qx64_imgui_backends PUBLIC SDL2::SDL2 varne_volk PkgConfig::QX64_IMGUI)

file(GLOB QX64_INSPECTOR_UI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../src/inspector/ui/*.cpp)
add_library(qx64_inspector_ui STATIC ${QX64_INSPECTOR_UI_SOURCES})
target_link_libraries(qx64_inspector_ui PUBLIC qx64_inspector qx64_imgui_backends varne_vulkan tarvo_platform SDL2::SDL2)
target_compile_options(qx64_inspector_ui PRIVATE -Wall -Wextra -Wno-missing-field-initializers)

# The inspector on an SDL window (a test X server (Xvfb)), without a render back-end.
tarvo_add_gtest(qx64_inspector_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/inspector/inspector_frame_tests.cpp
  LIBS qx64_inspector_ui varne_held_x_server
  ENV SDL_VIDEODRIVER=x11
  XVFB)
