# The overlay's power-on screens and text renderer, and its object builders over the resource
# table: objects, classes and instances, value lists, object types and model nodes.
tarvo_add_gtest(tarvoed_overlay_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pak_screen_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/object_builder_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/class_value_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/object_type_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
