# The overlay's resource loaders: small node routines, composites and their elements, materials,
# textures, node trees, kind-40 and kind-16 contents, object resources and the text table.
tarvo_add_gtest(tarvoed_loaders_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/node_records_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/composite_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/element_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/material_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/node_tree_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/object_res_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/text_table_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/content_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
