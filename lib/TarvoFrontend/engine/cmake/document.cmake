# Element tree, style sheets, cascade and layout tests.
file(GLOB TARVOUI_DOCUMENT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/document/*.cpp)
tarvo_add_gtest(tarvoui_engine_document_tests
  SOURCES ${TARVOUI_DOCUMENT_TESTS}
  LIBS tarvoui_engine
  LABELS ui)
