#pragma once
// A clock that threads wait on. In the program it reads the host's monotonic clock and its
// waits are the waiting thread's own host waits (a queue's timed dequeue, a condition
// variable's wait_for), untouched: one atomic load is all the clock adds to them. A test may
// stop it and move it: then the waits end only by the moves and by what the waiting threads
// are told, never by real time, and the test can wait until every thread waiting on the clock
// has taken everything so far into account and waits again (wait_until_idle).
//
// Each user keeps its own instance (the console's count, the saving thread's quiet time, the
// mods' saving delay): moving one never moves another.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tarvo::platform {

class Clock {
public:
    enum class Mode { Running, Stopped };
    using Timeout = std::optional<std::chrono::nanoseconds>;  // empty: no limit

    // A stopped clock starts at 0.
    explicit Clock(Mode mode = Mode::Running);
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // Nanoseconds: the monotonic clock plus the shifts, or, stopped, where it stopped plus the
    // shifts since.
    std::int64_t now_ns() const {
        const std::int64_t base = stopped_.load(std::memory_order_acquire) ? stopped_at_.load(std::memory_order_relaxed)
                                                                           : host_now_ns();
        return base + shift_.load(std::memory_order_relaxed);
    }
    bool stopped() const { return stopped_.load(std::memory_order_acquire); }

    // A thread that waits on the clock, registered before it starts waiting and until it ends
    // (the starter of the thread keeps it, so that a test never takes a thread not yet started
    // for an idle one). `wake` ends the thread's host wait at once (for a queue, a no-op item)
    // and must not call into the clock; the clock calls it when it stops or runs again, so that
    // the thread goes on waiting on the other clock. A thread whose host waits are all bounded
    // may go without: it sees the change at the end of its current wait.
    class Waiter {
    public:
        explicit Waiter(Clock& clock, std::function<void()> wake = {});
        ~Waiter();
        Waiter(const Waiter&) = delete;
        Waiter& operator=(const Waiter&) = delete;

    private:
        friend class Clock;
        Clock& clock_;
        std::function<void()> wake_;
        bool parked_ = false;       // under the clock's lock
        std::uint64_t seen_ = 0;    // the clock's events when it parked
    };

    // Waits for at most `timeout` until `take` succeeds: true when it did, false when the time
    // ran out. `take` is a non-blocking attempt (dequeue one item, test a flag under the
    // caller's lock); `host_wait(timeout)` is the same wait done by the host's primitive (false
    // when its time ran out) and is what runs on a running clock. On the stopped clock `take`
    // runs under the clock's lock whenever the clock moves or is told (notify), and the time
    // runs out when the clock reaches the call's time plus `timeout`. A wait that a change of
    // mode meets starts over on the other clock.
    template <class Take, class HostWait>
    bool wait_for(Waiter& waiter, Timeout timeout, Take&& take, HostWait&& host_wait) {
        for (;;) {
            if (!stopped_.load(std::memory_order_acquire)) return host_wait(timeout);
            switch (wait_stopped(waiter, timeout, std::nullopt, take)) {
                case Stopped::Taken: return true;
                case Stopped::TimedOut: return false;
                case Stopped::Running: break;
            }
        }
    }

    // Sleeps until the clock reaches `deadline_ns` (the host's absolute-deadline sleep on a
    // running clock).
    void sleep_until(Waiter& waiter, std::int64_t deadline_ns);

    // Something the waiters wait for changed (an item queued, a flag set): on a stopped clock
    // they look again. Called after the change is visible and without holding a lock that a
    // `take` takes. On a running clock it costs one atomic load.
    void notify() {
        if (stopped_.load(std::memory_order_acquire)) notify_stopped();
    }

    // ---- For tests ----
    // Stops the clock where it stands (waits end by shifts only), or lets it run on the
    // monotonic clock again (the shifts stay).
    void stop();
    void run();
    // Moves the clock by `ns` (back when negative), as if that much time had passed; on a
    // stopped clock the waiters whose time it reaches wake.
    void shift(std::int64_t ns);
    void shift(std::chrono::nanoseconds by) { shift(by.count()); }
    // On a stopped clock: returns once every registered waiter waits on it having taken every
    // move, mode change and notice so far into account (none registered: at once).
    void wait_until_idle();

private:
    enum class Stopped { Taken, TimedOut, Running };
    static std::int64_t host_now_ns();
    // The wait on the stopped clock, until `deadline_ns` when given, else for `timeout`.
    Stopped wait_stopped(Waiter& waiter, Timeout timeout, std::optional<std::int64_t> deadline_ns,
                         const std::function<bool()>& take);
    void notify_stopped();
    void change_mode(bool stopped);

    std::atomic<bool> stopped_{false};
    std::atomic<std::int64_t> stopped_at_{0};
    std::atomic<std::int64_t> shift_{0};
    // What the waiters park on and the idle test watches.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t events_ = 0;  // moves, mode changes and notices on the stopped clock
    std::vector<Waiter*> waiters_;
};

}  // namespace tarvo::platform
