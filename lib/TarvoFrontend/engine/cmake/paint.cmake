# Fonts (FreeType), images (PNG through libpng, DDS; PNG encoding through stb_image_write), SVG icons (librsvg), the CPU rasteriser,
# painting and input events of the document engine.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TARVOUI_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(TARVOUI_RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(TARVOUI_STB REQUIRED IMPORTED_TARGET stb)
# The image tests write their own PNG streams.
find_package(ZLIB REQUIRED)
target_link_libraries(tarvoui_engine PUBLIC PkgConfig::TARVOUI_FREETYPE
  PRIVATE PkgConfig::TARVOUI_RSVG PkgConfig::TARVOUI_STB tarvo_png)

# Test fonts come from the Debian package fonts-dejavu-core (installed by scripts/setup.sh).
set(TARVOUI_TEST_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Folder holding the DejaVu test fonts")
file(GLOB TARVOUI_PAINT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/paint/*.cpp)
tarvo_add_gtest(tarvoui_engine_paint_tests
  SOURCES ${TARVOUI_PAINT_TESTS}
  LIBS tarvoui_engine ZLIB::ZLIB
  LABELS ui)
target_compile_definitions(tarvoui_engine_paint_tests PRIVATE
  TARVO_PAINT_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/paint/golden"
  TARVO_TEST_FONT_DIR="${TARVOUI_TEST_FONT_DIR}")
tarvo_test_outputs(tarvoui_engine_paint_tests)
