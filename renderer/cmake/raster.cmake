# Raster pipeline state, raster shader text and the raster shader cache (sources are picked up
# with the rest of src/gpu by gpu.cmake).
tarvo_add_gtest(qx64_raster_pipeline_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/gpu/raster_pipeline_tests.cpp
  LIBS qx64 PkgConfig::QX64_XXHASH)
