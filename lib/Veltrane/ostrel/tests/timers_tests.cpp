#include <gtest/gtest.h>

#include <cstring>
#include <optional>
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

// The layer's clock stopped for a test, and started again (with its shifts undone) after it.
class StoppedClock {
public:
    StoppedClock() { ostrel::console_clock().stop(); }
    ~StoppedClock() {
        ostrel::console_clock().shift(-shifted_);
        ostrel::console_clock().run();
    }
    void advance(std::int64_t ns) {
        shifted_ += ns;
        ostrel::console_clock().shift(ns);
    }

private:
    std::int64_t shifted_ = 0;
};

TEST(Clock, OneSecondAdvancesTheCountBy46875000) {
    StoppedClock clock;
    const std::uint32_t before = ostrel::osGetCount();
    clock.advance(1'000'000'000);
    EXPECT_EQ(ostrel::osGetCount() - before, 46'875'000u);
}

TEST(Clock, SetTimeRestartsTimeButNotCount) {
    StoppedClock clock;
    clock.advance(5'000'000'000);
    const std::uint32_t count_before = ostrel::osGetCount();
    ostrel::osSetTime(0);
    EXPECT_EQ(ostrel::osGetTime(), 0u);
    EXPECT_EQ(ostrel::osGetCount(), count_before);
    clock.advance(1'000'000'000);
    EXPECT_EQ(ostrel::osGetTime(), 46'875'000u);
    EXPECT_EQ(ostrel::osGetCount(), count_before + 46'875'000u);
    EXPECT_GT(count_before, 5 * ostrel::counts_per_second);
    ostrel::osSetTime(ostrel::osGetCount());
}

TEST(Clock, StartTimeIsOnTheMonotonicClock) {
    const std::uint64_t now = tarvo::platform::monotonic_ns();
    EXPECT_LE(ostrel::get_start_time(), now);
    EXPECT_GE(ostrel::time_since_start(), 0);
}

// Timer messages land in the external queue; a game-marked helper thread delivers them. The
// layer's clock is stopped: time passes only as a test moves it, and each move is followed by a
// wait until the Timer Thread has caught up, so what fired by then is known exactly.
class Timers : public ConsoleThreads {
protected:
    void SetUp() override {
        ConsoleThreads::SetUp();
        clock.emplace();
        ostrel::start_timer_thread(ram);
        ostrel::osCreateMesgQueue(ram, q, slots, 64);
    }
    void TearDown() override {
        ostrel::osStopTimer(ram, timer);
        ostrel::join_timer_thread();
        clock.reset();
        ConsoleThreads::TearDown();
    }
    // Moves the clock on by `ms` once the Timer Thread has taken in what came before, then
    // returns the messages (their values) that it sent by then.
    std::vector<std::uint32_t> advance(std::int64_t ms) {
        ostrel::console_clock().wait_until_idle();
        clock->advance(ms * 1'000'000);
        ostrel::console_clock().wait_until_idle();
        return received();
    }
    // The same in nanoseconds.
    std::vector<std::uint32_t> advance_ns(std::int64_t ns) {
        ostrel::console_clock().wait_until_idle();
        clock->advance(ns);
        ostrel::console_clock().wait_until_idle();
        return received();
    }
    std::vector<std::uint32_t> received() {
        std::vector<std::uint32_t> values;
        on_game_thread([&] {
            ostrel::drain_external_messages(ram);
            while (ostrel::osRecvMesg(ram, q, message_slot, ostrel::OS_MESG_NOBLOCK) == 0)
                values.push_back(tarvo::rdram_read_u32(ram, message_slot));
        });
        return values;
    }
    static constexpr std::uint32_t message_slot = 0x80320000u;
    using Values = std::vector<std::uint32_t>;
    std::optional<StoppedClock> clock;
};

TEST_F(Timers, SetTimerWritesTheRecord) {
    // The count now, on the stopped clock: the expiry is counted from it, not from the OS time.
    const std::uint64_t now = ostrel::count_from_ns(static_cast<std::uint64_t>(ostrel::time_since_start()));
    EXPECT_EQ(ostrel::osSetTimer(ram, timer, 1000 * counts_per_ms, 0, q, 0x77), 0);
    std::uint64_t interval, expiry;
    std::memcpy(&interval, ram.rdram() + tarvo::rdram_offset(timer + ostrel::timer_field::interval), 8);
    std::memcpy(&expiry, ram.rdram() + tarvo::rdram_offset(timer + ostrel::timer_field::expiry), 8);
    EXPECT_EQ(interval, 0u);
    EXPECT_EQ(expiry, now + 1000 * counts_per_ms);
    EXPECT_EQ(tarvo::rdram_read_u32(ram, timer + ostrel::timer_field::queue), q);
    EXPECT_EQ(tarvo::rdram_read_u32(ram, timer + ostrel::timer_field::message), 0x77u);
}

// Each expiry fires at most 1 ms early (the thread waits in whole milliseconds) and the next
// one is counted from the firing.
TEST_F(Timers, PeriodicWithZeroCountdownFiresEveryInterval) {
    ostrel::osSetTimer(ram, timer, 0, 20 * counts_per_ms, q, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(advance(18), Values{}) << "expiry " << i << " fired more than 1 ms early";
        EXPECT_EQ(advance(2), Values{1}) << "expiry " << i;
    }
    // A firing delayed past the expiry delays the next one by as much.
    EXPECT_EQ(advance(25), Values{1});
    EXPECT_EQ(advance(18), Values{});
    EXPECT_EQ(advance(2), Values{1});
}

// Armed on a whole millisecond of the clock (a millisecond is 46875 counts exactly), a timer
// fires once the clock has gone the whole milliseconds of its countdown (the thread waits whole
// milliseconds, so up to 1 ms early): stepped in nanoseconds, the message comes at that moment
// and not one nanosecond before. A periodic timer does the same for each interval, counted from
// each firing.
struct StepCase {
    const char* name;
    std::uint64_t countdown;
    std::uint64_t interval;
    std::int64_t fires_after_ns;  // after arming, and after each firing when periodic
};
std::ostream& operator<<(std::ostream& os, const StepCase& c) { return os << c.name; }

class TimerSteps : public Timers, public ::testing::WithParamInterface<StepCase> {};

TEST_P(TimerSteps, FireAtTheirMomentAndNotANanosecondBefore) {
    const StepCase& c = GetParam();
    ostrel::console_clock().wait_until_idle();
    const std::int64_t phase = ostrel::time_since_start() % 1'000'000;
    if (phase != 0) clock->advance(1'000'000 - phase);
    ostrel::osSetTimer(ram, timer, c.countdown, c.interval, q, 1);
    const int firings = c.interval != 0 ? 3 : 1;
    for (int i = 0; i < firings; ++i) {
        EXPECT_EQ(advance_ns(c.fires_after_ns - 1), Values{}) << "firing " << i << " came early";
        EXPECT_EQ(advance_ns(1), Values{1}) << "firing " << i << " is late";
    }
    if (c.interval == 0) {
        EXPECT_EQ(advance(1000), Values{}) << "a one-shot timer fires once";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Timers, TimerSteps,
    ::testing::Values(StepCase{"WholeMilliseconds", 3 * counts_per_ms, 0, 3'000'000},
                      // 2.99998 ms: two whole milliseconds
                      StepCase{"OneCountShortOfThreeMilliseconds", 3 * counts_per_ms - 1, 0, 2'000'000},
                      StepCase{"HalfAMillisecondOver", 5 * counts_per_ms + counts_per_ms / 2, 0, 5'000'000},
                      StepCase{"PeriodicOneCountShortOfThreeMilliseconds", 0, 3 * counts_per_ms - 1, 2'000'000}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST_F(Timers, ZeroCountdownAndIntervalFiresOnceAtOnce) {
    ostrel::osSetTimer(ram, timer, 0, 0, q, 1);
    EXPECT_EQ(advance(0), Values{1});
    EXPECT_EQ(advance(1000), Values{}) << "a timer of no interval fires once";
}

TEST_F(Timers, OneShotFiresOnceAfterItsCountdown) {
    ostrel::osSetTimer(ram, timer, 30 * counts_per_ms, 0, q, 1);
    EXPECT_EQ(advance(28), Values{});
    EXPECT_EQ(advance(2), Values{1});
    EXPECT_EQ(advance(1000), Values{}) << "a one-shot timer fires once";
}

TEST_F(Timers, StoppedTimerSendsNothingMore) {
    ostrel::osSetTimer(ram, timer, 0, 10 * counts_per_ms, q, 1);
    EXPECT_EQ(advance(10), Values{1});
    EXPECT_EQ(advance(10), Values{1});
    ostrel::osStopTimer(ram, timer);
    EXPECT_EQ(advance(1000), Values{});
}

TEST_F(Timers, RearmingReplacesTheEarlierExpiry) {
    ostrel::osSetTimer(ram, timer, 20 * counts_per_ms, 0, q, 1);
    ostrel::osSetTimer(ram, timer, 60'000 * counts_per_ms, 0, q, 2);
    EXPECT_EQ(advance(120), Values{});
    EXPECT_EQ(advance(60'000), Values{2});
}

TEST_F(Timers, FiringNeverReadsTheTimerRecord) {
    ostrel::osSetTimer(ram, timer, 0, 5 * counts_per_ms, q, 1);
    // Any access to the record's page from now on would fault.
    std::uint8_t* page = ram.rdram() + tarvo::rdram_offset(timer);
    ASSERT_TRUE(tarvo::platform::protect_memory(page, 4096, tarvo::platform::Protection::None));
    std::size_t fired = 0;
    for (int i = 0; i < 3; ++i) fired += advance(5).size();
    ostrel::osStopTimer(ram, timer);
    advance(0);
    ASSERT_TRUE(tarvo::platform::protect_memory(page, 4096, tarvo::platform::Protection::ReadWrite));
    EXPECT_EQ(fired, 3u);
}

TEST_F(Timers, TimerThreadStopsAndLeavesConsoleRamAlone) {
    ostrel::osSetTimer(ram, timer, 0, 5 * counts_per_ms, q, 1);
    EXPECT_EQ(advance(5), Values{1});
    ostrel::join_timer_thread();
    // After the join nothing fires, and the record is no longer needed: scribble over it.
    ram.put_words(timer, std::vector<std::uint32_t>(8, 0xDEADBEEF));
    clock->advance(50'000'000);
    EXPECT_EQ(received(), Values{});
    ostrel::start_timer_thread(ram);
}

}  // namespace
