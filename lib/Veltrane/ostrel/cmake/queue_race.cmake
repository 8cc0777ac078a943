# A race on a payload moved through a concurrentqueue is reported under the project's
# ThreadSanitizer suppressions (the test runs only in the ThreadSanitizer build).
tarvo_add_gtest(ostrel_queue_race_tests SOURCES tests/queue_payload_race_tests.cpp LIBS Threads::Threads)
target_compile_definitions(ostrel_queue_race_tests PRIVATE TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
