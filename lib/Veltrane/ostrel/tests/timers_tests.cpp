#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "console_fixture.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/timers.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/rdram.hpp"

using namespace ostrel_test;

namespace {

constexpr std::uint32_t q = 0x80310000u;
constexpr std::uint32_t slots = 0x80310100u;
constexpr std::uint32_t timer = 0x80330000u;
constexpr std::uint64_t counts_per_ms = ostrel::counts_per_second / 1000;

TEST(Clock, CountConversions) {
    EXPECT_EQ(ostrel::count_from_ns(1'000'000'000ull), 46'875'000u);
    EXPECT_EQ(ostrel::count_from_ns(999), 0u);
    EXPECT_EQ(ostrel::count_from_ns(1000), 46u);  // 46.875 rounded down
    EXPECT_EQ(ostrel::ns_from_count(46'875'000u), 1'000'000'000u);
    EXPECT_EQ(ostrel::ns_from_count(47), 1000u);
}

TEST(Clock, OneSecondAdvancesTheCountBy46875000) {
    const std::uint32_t before = ostrel::osGetCount();
    ostrel::testing::shift_clock(1'000'000'000);
    const std::uint32_t after = ostrel::osGetCount();
    ostrel::testing::shift_clock(-1'000'000'000);
    EXPECT_GE(after - before, 46'875'000u);
    EXPECT_LT(after - before, 46'875'000u + 1000 * counts_per_ms);  // the machine may be loaded
}

TEST(Clock, SetTimeRestartsTimeButNotCount) {
    ostrel::testing::shift_clock(5'000'000'000);
    const std::uint32_t count_before = ostrel::osGetCount();
    ostrel::osSetTime(0);
    const std::uint64_t time = ostrel::osGetTime();
    const std::uint32_t count_after = ostrel::osGetCount();
    ostrel::testing::shift_clock(-5'000'000'000);
    EXPECT_LT(time, 1000 * counts_per_ms);
    EXPECT_GE(count_after, count_before);
    EXPECT_GT(count_after, 4 * ostrel::counts_per_second);
    ostrel::osSetTime(ostrel::osGetCount());
}

TEST(Clock, StartTimeIsOnTheMonotonicClock) {
    const std::uint64_t now = tarvo::platform::monotonic_ns();
    EXPECT_LE(ostrel::get_start_time(), now);
    EXPECT_GE(ostrel::time_since_start(), 0);
}

// Timer messages land in the external queue; a game-marked helper thread delivers them.
class Timers : public ConsoleThreads {
protected:
    void SetUp() override {
        ConsoleThreads::SetUp();
        ostrel::start_timer_thread(ram);
        ostrel::osCreateMesgQueue(ram, q, slots, 64);
    }
    void TearDown() override {
        ostrel::osStopTimer(ram, timer);
        ostrel::join_timer_thread();
        ConsoleThreads::TearDown();
    }
    // Host times (ms since start) at which messages arrived during `window`, up to `max` of them
    // (the rest stay queued). A wait for arrivals gives the guard `Arrivals`: it ends at the
    // `max`-th message, however long a busy machine keeps the timer thread from running.
    static constexpr std::chrono::milliseconds Arrivals{60'000};
    std::vector<double> collect(std::chrono::milliseconds window, std::size_t max = 1000) {
        std::vector<double> at;
        on_game_thread([&] {
            const auto end = std::chrono::steady_clock::now() + window;
            while (std::chrono::steady_clock::now() < end && at.size() < max) {
                ostrel::drain_external_messages(ram);
                while (at.size() < max && ostrel::osRecvMesg(ram, q, 0, ostrel::OS_MESG_NOBLOCK) == 0)
                    at.push_back(static_cast<double>(ostrel::time_since_start()) / 1e6);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        return at;
    }
};

TEST_F(Timers, SetTimerWritesTheRecord) {
    const std::uint64_t before = ostrel::osGetTime();
    EXPECT_EQ(ostrel::osSetTimer(ram, timer, 1000 * counts_per_ms, 0, q, 0x77), 0);
    std::uint64_t interval, expiry;
    std::memcpy(&interval, ram.rdram() + tarvo::rdram_offset(timer + ostrel::timer_field::interval), 8);
    std::memcpy(&expiry, ram.rdram() + tarvo::rdram_offset(timer + ostrel::timer_field::expiry), 8);
    EXPECT_EQ(interval, 0u);
    EXPECT_GE(expiry, before + 1000 * counts_per_ms);
    EXPECT_EQ(tarvo::rdram_read_u32(ram, timer + ostrel::timer_field::queue), q);
    EXPECT_EQ(tarvo::rdram_read_u32(ram, timer + ostrel::timer_field::message), 0x77u);
}

TEST_F(Timers, PeriodicWithZeroCountdownFiresEveryInterval) {
    const double start = static_cast<double>(ostrel::time_since_start()) / 1e6;
    ostrel::osSetTimer(ram, timer, 0, 20 * counts_per_ms, q, 1);
    const std::vector<double> at = collect(Arrivals, 4);
    ASSERT_EQ(at.size(), 4u);
    // Each expiry fires at most 1 ms early and the next one is counted from the firing, so the
    // n-th arrives no sooner than n intervals after the start. Arrival times are when this thread
    // saw the message, which a loaded machine can delay, so only cumulative bounds are exact.
    for (std::size_t i = 0; i < at.size(); ++i) {
        EXPECT_GE(at[i] - start, 19.0 * static_cast<double>(i + 1)) << i;
        if (i > 0) { EXPECT_LT(at[i] - at[i - 1], 200.0) << i; }
    }
}

TEST_F(Timers, ZeroCountdownAndIntervalFiresOnceAtOnce) {
    ostrel::osSetTimer(ram, timer, 0, 0, q, 1);
    ASSERT_EQ(collect(Arrivals, 1).size(), 1u);
    EXPECT_TRUE(collect(std::chrono::milliseconds(100)).empty()) << "a timer of no interval fires once";
}

TEST_F(Timers, OneShotFiresOnceAfterItsCountdown) {
    const double start = static_cast<double>(ostrel::time_since_start()) / 1e6;
    ostrel::osSetTimer(ram, timer, 30 * counts_per_ms, 0, q, 1);
    const std::vector<double> at = collect(Arrivals, 1);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_GE(at[0] - start, 29.0);
    EXPECT_TRUE(collect(std::chrono::milliseconds(100)).empty()) << "a one-shot timer fires once";
}

TEST_F(Timers, StoppedTimerSendsNothingMore) {
    ostrel::osSetTimer(ram, timer, 0, 10 * counts_per_ms, q, 1);
    ASSERT_EQ(collect(Arrivals, 2).size(), 2u);
    ostrel::osStopTimer(ram, timer);
    collect(std::chrono::milliseconds(200));  // whatever fired before the stop
    EXPECT_TRUE(collect(std::chrono::milliseconds(100)).empty());
}

TEST_F(Timers, RearmingReplacesTheEarlierExpiry) {
    ostrel::osSetTimer(ram, timer, 20 * counts_per_ms, 0, q, 1);
    ostrel::osSetTimer(ram, timer, 60'000 * counts_per_ms, 0, q, 2);
    EXPECT_TRUE(collect(std::chrono::milliseconds(120)).empty());
}

TEST_F(Timers, FiringNeverReadsTheTimerRecord) {
    ostrel::osSetTimer(ram, timer, 0, 5 * counts_per_ms, q, 1);
    // Any access to the record's page from now on would fault.
    std::uint8_t* page = ram.rdram() + tarvo::rdram_offset(timer);
    ASSERT_TRUE(tarvo::platform::protect_memory(page, 4096, tarvo::platform::Protection::None));
    const std::size_t fired = collect(Arrivals, 3).size();
    ostrel::osStopTimer(ram, timer);
    collect(std::chrono::milliseconds(50));
    ASSERT_TRUE(tarvo::platform::protect_memory(page, 4096, tarvo::platform::Protection::ReadWrite));
    EXPECT_EQ(fired, 3u);
}

TEST_F(Timers, TimerThreadStopsAndLeavesConsoleRamAlone) {
    ostrel::osSetTimer(ram, timer, 0, 5 * counts_per_ms, q, 1);
    ASSERT_EQ(collect(Arrivals, 1).size(), 1u);
    ostrel::join_timer_thread();
    // After the join nothing fires, and the record is no longer needed: scribble over it.
    ram.put_words(timer, std::vector<std::uint32_t>(8, 0xDEADBEEF));
    collect(std::chrono::milliseconds(5));
    EXPECT_TRUE(collect(std::chrono::milliseconds(50)).empty());
    ostrel::start_timer_thread(ram);
}

}  // namespace
