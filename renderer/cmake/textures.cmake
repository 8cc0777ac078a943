# Texture hashing, texture dumps, the small thread and text utilities, and texture
# packs: their file systems, databases, DDS and PNG images and low-mip caches.
pkg_check_modules(QX64_ZSTD REQUIRED IMPORTED_TARGET libzstd)
# stb (stb_image, stb_image_write) only for the tests: the comparison decoder and the test images.
pkg_check_modules(QX64_STB REQUIRED IMPORTED_TARGET stb)
find_package(ZLIB REQUIRED)

file(GLOB QX64_TEXTURE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/textures/*.cpp)
target_sources(qx64 PRIVATE ${QX64_TEXTURE_SOURCES})
target_link_libraries(qx64 PUBLIC PkgConfig::QX64_XXHASH PRIVATE PkgConfig::QX64_ZSTD tarvo_common tarvo_png)

file(GLOB QX64_TEXTURE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/textures/*.cpp)
tarvo_add_gtest(qx64_texture_tests
  SOURCES ${QX64_TEXTURE_TESTS}
  LIBS qx64 tarvo_common PkgConfig::QX64_XXHASH PkgConfig::QX64_ZSTD PkgConfig::QX64_STB ZLIB::ZLIB)
# The zip writer the mod tests use makes the pack archives.
target_include_directories(qx64_texture_tests PRIVATE ${PROJECT_SOURCE_DIR}/lib/Veltrane/libtarvo/tests)
target_compile_options(qx64_texture_tests PRIVATE -Wno-missing-field-initializers)
