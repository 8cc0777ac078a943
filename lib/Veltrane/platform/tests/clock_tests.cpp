#include "tarvo/platform/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

using tarvo::platform::Clock;
using namespace std::chrono_literals;

namespace {

// A queue that one thread waits on through a clock, as the program's threads wait on theirs:
// its host wait is the condition variable's, and the clock's change of mode reaches it as the
// no-op item `wake_item`.
class WaitedQueue {
public:
    static constexpr int wake_item = -1;
    explicit WaitedQueue(Clock& clock) : clock_(clock), waiter_(clock, [this] { push_raw(wake_item); }) {}

    void push(int v) {
        push_raw(v);
        clock_.notify();
    }
    // The next real item, or nothing when `timeout` of the clock passed first.
    std::optional<int> wait(Clock::Timeout timeout) {
        for (;;) {
            int v = 0;
            const bool got = clock_.wait_for(
                waiter_, timeout,
                [&] {
                    std::lock_guard lock(mutex_);
                    return pop(v);
                },
                [&](Clock::Timeout t) {
                    std::unique_lock lock(mutex_);
                    ++host_waits_;
                    host_wait_changed_.notify_all();
                    bool got = true;
                    if (!t) {
                        changed_.wait(lock, [&] { return !items_.empty(); });
                    } else {
                        got = changed_.wait_for(lock, *t, [&] { return !items_.empty(); });
                    }
                    ++host_waits_ended_;
                    host_wait_changed_.notify_all();
                    return got && pop(v);
                });
            if (!got) return std::nullopt;
            if (v != wake_item) return v;
        }
    }

    // Returns once the waiting thread is in its host wait (it releases the lock only in there).
    void wait_until_in_host_wait() {
        std::unique_lock lock(mutex_);
        host_wait_changed_.wait(lock, [&] { return host_waits_ > 0; });
    }
    // Whether the waiting thread came out of every host wait it went into, within `limit`.
    bool left_host_wait_within(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return host_wait_changed_.wait_for(lock, limit, [&] { return host_waits_ended_ == host_waits_; });
    }

private:
    void push_raw(int v) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(v);
        }
        changed_.notify_all();
    }
    bool pop(int& v) {
        if (items_.empty()) return false;
        v = items_.front();
        items_.pop_front();
        return true;
    }
    Clock& clock_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> items_;
    std::condition_variable host_wait_changed_;
    int host_waits_ = 0;
    int host_waits_ended_ = 0;
    Clock::Waiter waiter_;
};

// The result of one wait on another thread, joined when the test reads it.
class WaitOnAThread {
public:
    WaitOnAThread(WaitedQueue& queue, Clock::Timeout timeout)
        : thread_([this, &queue, timeout] { result_ = queue.wait(timeout); }) {}
    ~WaitOnAThread() {
        if (thread_.joinable()) thread_.join();
    }
    std::optional<int> result() {
        thread_.join();
        return result_;
    }

private:
    std::optional<int> result_;
    std::thread thread_;
};

TEST(Clock, StoppedClockStartsAtZeroAndMovesByItsShiftsOnly) {
    Clock clock(Clock::Mode::Stopped);
    EXPECT_EQ(clock.now_ns(), 0);
    clock.shift(5'000);
    clock.shift(-2'000);
    EXPECT_EQ(clock.now_ns(), 3'000);
    clock.shift(1ms);
    EXPECT_EQ(clock.now_ns(), 1'003'000);
}

TEST(Clock, StoppingFreezesTheTimeWithItsShifts) {
    Clock clock;
    clock.shift(1'000'000'000);
    clock.stop();
    const std::int64_t at = clock.now_ns();
    EXPECT_EQ(clock.now_ns(), at);
    clock.shift(7);
    EXPECT_EQ(clock.now_ns(), at + 7);
    clock.run();
    EXPECT_GE(clock.now_ns(), at + 7);
}

// A wait for 10 ms of the stopped clock ends when the shifts reach 10 ms, not before, however long
// the test takes between them.
TEST(Clock, TimedWaitRunsOutWhenTheShiftsReachItsTime) {
    Clock clock(Clock::Mode::Stopped);
    WaitedQueue queue(clock);
    WaitOnAThread wait(queue, 10ms);
    clock.wait_until_idle();
    clock.shift(9ms);
    clock.wait_until_idle();  // parked again: its time has not come
    clock.shift(1ms);
    EXPECT_EQ(wait.result(), std::nullopt);
}

TEST(Clock, NotifiedWaiterTakesWhatCame) {
    Clock clock(Clock::Mode::Stopped);
    WaitedQueue queue(clock);
    WaitOnAThread wait(queue, std::nullopt);
    clock.wait_until_idle();
    queue.push(42);
    EXPECT_EQ(wait.result(), 42);
}

TEST(Clock, SleepEndsWhenTheClockReachesItsDeadline) {
    Clock clock(Clock::Mode::Stopped);
    Clock::Waiter waiter(clock);
    bool woke = false;
    std::thread sleeper([&] {
        clock.sleep_until(waiter, 100);
        woke = true;
    });
    clock.wait_until_idle();
    clock.shift(99);
    clock.wait_until_idle();  // still asleep
    clock.shift(1);
    sleeper.join();
    EXPECT_TRUE(woke);
}

// A thread in the host's wait of an hour goes on waiting on the clock once it stops, and its
// hour then passes by the shifts alone.
TEST(Clock, StopMovesAHostWaitOntoTheStoppedClock) {
    Clock clock;
    WaitedQueue queue(clock);
    WaitOnAThread wait(queue, 1h);
    queue.wait_until_in_host_wait();
    clock.stop();
    // A stop that does not reach the host wait leaves the thread there for its hour (and the idle
    // wait below waiting with it): the test gives it seconds, then ends that wait itself.
    if (!queue.left_host_wait_within(10s)) {
        ADD_FAILURE() << "the stop did not reach the thread inside its host wait: 10 s later it still waits there";
        queue.push(1);
        EXPECT_EQ(wait.result(), 1);
        return;
    }
    clock.wait_until_idle();
    clock.shift(1h);
    EXPECT_EQ(wait.result(), std::nullopt);
}

// On a running clock the wait is the host's own: the clock only hands it the time-out.
TEST(Clock, RunningClockWaitsThroughTheHostWait) {
    Clock clock;
    Clock::Waiter waiter(clock);
    int takes = 0;
    Clock::Timeout handed;
    const bool got = clock.wait_for(
        waiter, 3ms,
        [&] {
            ++takes;
            return true;
        },
        [&](Clock::Timeout t) {
            handed = t;
            return false;
        });
    EXPECT_FALSE(got);
    EXPECT_EQ(takes, 0);
    EXPECT_EQ(handed, Clock::Timeout(3ms));
}

TEST(Clock, IdleWaitOnARunningClockWithWaitersIsRefused) {
    Clock clock;
    Clock::Waiter waiter(clock);
    EXPECT_THROW(clock.wait_until_idle(), std::logic_error);
}

}  // namespace
