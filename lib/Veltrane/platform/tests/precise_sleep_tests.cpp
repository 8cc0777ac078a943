/*
 * Checks that a sleep until an absolute time on the monotonic clock never ends early and ends
 * within half a second of its deadline.
 */
#include <gtest/gtest.h>

#include "tarvo/platform/platform.hpp"
#include "tarvo/platform/precise_sleep.hpp"

TEST(SleepUntil, WakesAtOrJustAfterTheDeadline) {
    for (std::uint64_t delay : {0ull, 50'000ull, 2'000'000ull, 16'666'667ull}) {
        const std::uint64_t deadline = tarvo::platform::monotonic_ns() + delay;
        tarvo::platform::sleep_until_ns(deadline);
        const std::uint64_t now = tarvo::platform::monotonic_ns();
        EXPECT_GE(now, deadline) << delay;
        EXPECT_LT(now - deadline, 500'000'000ull) << delay;  // generous: the machine is shared
    }
}

TEST(SleepUntil, PastDeadlineReturnsAtOnce) {
    const std::uint64_t start = tarvo::platform::monotonic_ns();
    // Within the clock's first second the unsigned subtraction would wrap to a deadline far ahead,
    // so 0 is used.
    tarvo::platform::sleep_until_ns(start > 1'000'000'000ull ? start - 1'000'000'000ull : 0);
    EXPECT_LT(tarvo::platform::monotonic_ns() - start, 500'000'000ull);
}
