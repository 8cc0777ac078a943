#include "tarvo/platform/thread_priority.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace tarvo::platform;

// Lowering needs no privilege; each case runs on a thread of its own, which it leaves lowered.
TEST(PlatformThreadPriority, LoweredThreadReadsItsLevelBack) {
    if (current_thread_priority() != ThreadPriority::Normal) GTEST_SKIP() << "the test process already runs lowered";
    for (ThreadPriority p : {ThreadPriority::BelowNormal, ThreadPriority::Lowest, ThreadPriority::Idle}) {
        ThreadPriority seen = ThreadPriority::Highest;
        bool ok = false;
        std::thread t([&] {
            ok = set_current_thread_priority(p);
            seen = current_thread_priority();
        });
        t.join();
        EXPECT_TRUE(ok);
        EXPECT_EQ(seen, p);
    }
    EXPECT_EQ(current_thread_priority(), ThreadPriority::Normal);  // the other threads keep theirs
}
