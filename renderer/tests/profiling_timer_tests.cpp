#include <gtest/gtest.h>

#include <thread>

#include "qx64/profiling_timer.hpp"

namespace {

void busyFor(std::int64_t ns) {
    const std::int64_t end = QX64::steadyNowNs() + ns;
    while (QX64::steadyNowNs() < end) {
    }
}

TEST(ProfilingTimer, StartsEmpty) {
    QX64::ProfilingTimer t(120);
    EXPECT_EQ(t.historySize(), 120u);
    EXPECT_EQ(t.historyIndex(), 0u);
    EXPECT_EQ(t.average(), 0.0);
    for (std::size_t i = 0; i < t.historySize(); ++i) EXPECT_EQ(t.historyData()[i], 0.0);
    EXPECT_EQ(QX64::ProfilingTimer(0).historySize(), 1u);
}

TEST(ProfilingTimer, SectionsAddUpUntilReset) {
    QX64::ProfilingTimer t(4);
    double total = 0.0;
    for (int i = 0; i < 3; ++i) {
        t.start();
        busyFor(300'000);
        total = t.end();
    }
    EXPECT_GE(total, 0.9 - 1e-9);  // three sections of at least 0.3 ms
    EXPECT_LT(total, 200.0);  // loose: the machine may be busy
    t.log();
    EXPECT_EQ(t.historyData()[0], total);
    t.reset();
    EXPECT_EQ(t.accumulatedMs(), 0.0);
    t.start();
    busyFor(100'000);
    const double next = t.end();
    EXPECT_GE(next, 0.1 - 1e-9);  // only the new section
    EXPECT_EQ(next, t.accumulatedMs());
    t.log();
    EXPECT_EQ(t.historyData()[1], next);
}

TEST(ProfilingTimer, RingWrapsAndAverageCountsEverySlot) {
    QX64::ProfilingTimer t(120);
    for (int i = 0; i < 120; ++i) t.logValue(1.0);
    EXPECT_EQ(t.historyIndex(), 0u);
    EXPECT_DOUBLE_EQ(t.average(), 1.0);
    t.logValue(121.0);  // the 121st overwrites slot 0
    EXPECT_EQ(t.historyIndex(), 1u);
    EXPECT_EQ(t.historyData()[0], 121.0);
    EXPECT_DOUBLE_EQ(t.average(), 2.0);

    QX64::ProfilingTimer half(4);
    half.logValue(2.0);
    half.logValue(6.0);
    EXPECT_DOUBLE_EQ(half.average(), 2.0);  // unwritten slots count as 0
}

TEST(ProfilingTimer, LogAndRestartRecordsIntervalsBetweenCalls) {
    QX64::ProfilingTimer t(8);
    t.logAndRestart();
    EXPECT_LT(t.historyData()[0], 1.0);  // first call: about 0
    busyFor(2'000'000);
    t.logAndRestart();
    EXPECT_GE(t.historyData()[1], 2.0);
    EXPECT_EQ(t.historyIndex(), 2u);
    EXPECT_EQ(t.accumulatedMs(), 0.0);
}

// A target in the past is not slept for: the thread makes no short sleep (its estimate, which
// every short sleep under 2 ms would move, stays as it was), and the call returns well within
// the second the last target lies back (a loose bound: the thread may be descheduled meanwhile).
TEST(PrecisionSleep, PastTargetsReturnAtOnce) {
    std::thread fresh([] {
        for (std::int64_t target : {std::int64_t{0}, std::int64_t{-5}, QX64::steadyNowNs() - 1'000'000'000}) {
            const std::int64_t before = QX64::steadyNowNs();
            QX64::precisionSleepUntil(target);
            EXPECT_LT(QX64::steadyNowNs() - before, 500'000'000) << target;
            EXPECT_DOUBLE_EQ(QX64::precisionSleepEstimate(), 0.0001) << target;
        }
    });
    fresh.join();
}

TEST(PrecisionSleep, NeverReturnsEarly) {
    for (std::int64_t ahead : {50'000, 1'000'000, 3'000'000}) {
        const std::int64_t target = QX64::steadyNowNs() + ahead;
        QX64::precisionSleepUntil(target);
        EXPECT_GE(QX64::steadyNowNs(), target) << ahead;
    }
}

TEST(PrecisionSleep, ThreadsSleepIndependently) {
    std::int64_t late[2] = {-1, -1};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = std::thread([&late, i] {
            const std::int64_t target = QX64::steadyNowNs() + 2'000'000 * (i + 1);
            QX64::precisionSleepUntil(target);
            late[i] = QX64::steadyNowNs() - target;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_GE(late[0], 0);
    EXPECT_GE(late[1], 0);
}

// The short-sleep estimate is per thread: it starts at 100 us, a wait shorter than that only
// spins and leaves it alone, and real sleeps (never shorter than asked) pull it up to at least
// the 100 us they take.
TEST(PrecisionSleep, EstimateIsLearnedPerThread) {
    double fresh = 0, afterSpin = 0, afterSleeps = 0, otherThread = 0;
    std::thread learner([&] {
        fresh = QX64::precisionSleepEstimate();
        QX64::precisionSleepUntil(QX64::steadyNowNs() + 50'000);
        afterSpin = QX64::precisionSleepEstimate();
        // A short sleep the thread wakes from 2 ms late or more (pre-empted, as on a loaded
        // machine it can be for every one of a few sleeps) does not count: the thread sleeps
        // until one has counted, which any machine that lets it run now and then provides.
        for (int i = 0; i < 5 || (QX64::precisionSleepEstimate() == 0.0001 && i < 5000); ++i)
            QX64::precisionSleepUntil(QX64::steadyNowNs() + 2'000'000);
        afterSleeps = QX64::precisionSleepEstimate();
    });
    learner.join();
    std::thread other([&] { otherThread = QX64::precisionSleepEstimate(); });
    other.join();
    EXPECT_DOUBLE_EQ(fresh, 0.0001);
    EXPECT_DOUBLE_EQ(afterSpin, 0.0001);
    EXPECT_GT(afterSleeps, 0.0001);
    // Samples of 2 ms or more never count, so mean + 2 sigma stays below three times that
    // filter however loaded the machine is.
    EXPECT_LT(afterSleeps, 3 * 0.002);
    EXPECT_DOUBLE_EQ(otherThread, 0.0001);
}

}  // namespace
