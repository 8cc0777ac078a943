# The game's system layer: its scheduler thread and graphics task, the frame's display-list
# buffers, displays and views, view set-up and video modes.
tarvo_add_gtest(tarvoed_system_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scheduler_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/screen_effect_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/fb_text_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/lens_flare_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/view_effects_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/display_view_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
