# Texture hashing, texture dumps and the small thread, text and compression utilities.
pkg_check_modules(QX64_ZSTD REQUIRED IMPORTED_TARGET libzstd)

file(GLOB QX64_TEXTURE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/textures/*.cpp)
target_sources(qx64 PRIVATE ${QX64_TEXTURE_SOURCES})
target_link_libraries(qx64 PUBLIC PkgConfig::QX64_XXHASH PRIVATE PkgConfig::QX64_ZSTD tarvo_common)

file(GLOB QX64_TEXTURE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/textures/*.cpp)
tarvo_add_gtest(qx64_texture_tests
  SOURCES ${QX64_TEXTURE_TESTS}
  LIBS qx64 PkgConfig::QX64_XXHASH PkgConfig::QX64_ZSTD)
