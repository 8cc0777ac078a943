# Save data and the saving thread (the counting semaphores come from concurrentqueue).
find_path(CONCURRENTQUEUE_INCLUDE_DIR concurrentqueue/lightweightsemaphore.h REQUIRED)
target_include_directories(tarvo_core PUBLIC ${CONCURRENTQUEUE_INCLUDE_DIR})

tarvo_add_gtest(tarvo_save_tests SOURCES tests/save_tests.cpp LIBS tarvo_core tarvo_kit_testing)
