# The transform records and the physics of moving bodies.
tarvo_add_gtest(tarvoed_physics_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/transform_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/body_step_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/body_update_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/stepped_move_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/contact_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/floor_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/response_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/type_b_move_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/body_control_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/carrier_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/surface_move_tests.cpp
  LIBS tarvoed_testable tarvo_kit_testing)
