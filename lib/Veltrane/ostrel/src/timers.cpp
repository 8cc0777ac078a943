// The console count, the OS time and console timers on the Timer Thread.
#include "ostrel/timers.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <variant>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "internal.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/threads.hpp"
#include "tarvo/platform/platform.hpp"

namespace ostrel {
namespace {

// Read once, before main, by the static initialiser.
const std::uint64_t g_start_time = tarvo::platform::monotonic_ns();
std::atomic<std::int64_t> g_time_offset{0};
std::atomic<std::int64_t> g_clock_shift{0};  // tests only
// Tests only: the clock stopped at `g_stopped_at` (moving by the shift alone), and what tells a
// test that the Timer Thread has caught up with it.
std::atomic<bool> g_clock_stopped{false};
std::atomic<std::int64_t> g_stopped_at{0};
std::mutex g_stopped_mutex;
std::condition_variable g_stopped_changed;
std::uint64_t g_actions_posted = 0;  // under g_stopped_mutex, as the two below
std::uint64_t g_actions_taken = 0;
bool g_timer_thread_waits = false;

std::uint64_t count_now() { return count_from_ns(static_cast<std::uint64_t>(time_since_start())); }

// An armed timer as the Timer Thread keeps it: a copy of what osSetTimer wrote, so that the
// thread never reads the game's record (which the game may rewrite, and which disappears with
// the console RAM image).
struct ArmedTimer {
    std::uint64_t expiry;
    std::uint32_t timer;
    std::uint64_t interval;
    std::uint32_t queue;
    std::uint32_t message;
    bool operator<(const ArmedTimer& o) const { return expiry != o.expiry ? expiry < o.expiry : timer < o.timer; }
};

struct AddTimerAction {
    ArmedTimer timer;
};
struct RemoveTimerAction {
    std::uint32_t timer;
};
struct StopTimerThreadAction {};
// Tests only: the stopped clock moved, so the Timer Thread looks at its timers again.
struct ClockMovedAction {};
using TimerAction = std::variant<AddTimerAction, RemoveTimerAction, StopTimerThreadAction, ClockMovedAction>;

moodycamel::BlockingConcurrentQueue<TimerAction> g_actions{192};

void post_action(TimerAction action) {
    {
        std::lock_guard lock(g_stopped_mutex);
        ++g_actions_posted;
    }
    g_actions.enqueue(std::move(action));
    g_stopped_changed.notify_all();
}

// The Timer Thread's wait for an action: without a time-out (`wait_ms` empty) or for at most
// `wait_ms` milliseconds; false when that time ran out. On the stopped clock a time-out cannot
// run out in real time: the wait lasts until an action comes, a move of the clock included
// (after which the thread looks at the clock again), and a wait of 0 ms runs out at once.
bool wait_for_action(TimerAction& action, std::optional<std::int64_t> wait_ms) {
    bool got = false;
    if (!g_clock_stopped.load(std::memory_order_acquire)) {
        if (wait_ms) {
            got = g_actions.wait_dequeue_timed(action, std::chrono::milliseconds(*wait_ms));
        } else {
            g_actions.wait_dequeue(action);
            got = true;
        }
        if (got) {
            std::lock_guard lock(g_stopped_mutex);
            ++g_actions_taken;
        }
        return got;
    }
    std::unique_lock lock(g_stopped_mutex);
    for (;;) {
        if (g_actions.try_dequeue(action)) {
            ++g_actions_taken;
            return true;
        }
        if (wait_ms && *wait_ms == 0) return false;
        g_timer_thread_waits = true;
        g_stopped_changed.notify_all();
        g_stopped_changed.wait(lock);
        g_timer_thread_waits = false;
    }
}
std::mutex g_thread_mutex;
std::thread g_timer_thread;

void erase_timer(std::set<ArmedTimer>& active, std::uint32_t timer) {
    std::erase_if(active, [timer](const ArmedTimer& t) { return t.timer == timer; });
}

// Applies one action; true when the thread is asked to end.
bool apply_action(std::set<ArmedTimer>& active, const TimerAction& action) {
    if (const auto* add = std::get_if<AddTimerAction>(&action)) {
        // Arming a timer that is still active replaces its earlier expiry.
        erase_timer(active, add->timer.timer);
        active.insert(add->timer);
    } else if (const auto* remove = std::get_if<RemoveTimerAction>(&action)) {
        erase_timer(active, remove->timer);
    } else if (std::holds_alternative<StopTimerThreadAction>(action)) {
        return true;
    }
    return false;
}

void timer_thread_func() {
    set_native_thread_name("Timer Thread");
    set_native_thread_priority(3);
    std::set<ArmedTimer> active;
    for (;;) {
        while (active.empty()) {
            TimerAction action;
            wait_for_action(action, std::nullopt);
            if (apply_action(active, action)) return;
        }
        ArmedTimer t = *active.begin();
        active.erase(active.begin());

        const std::int64_t remaining = static_cast<std::int64_t>(ns_from_count(t.expiry)) - time_since_start();
        if (remaining >= 1000) {
            TimerAction action;
            const std::int64_t wait_ms = remaining / 1'000'000;
            if (wait_for_action(action, wait_ms)) {
                active.insert(t);
                if (apply_action(active, action)) return;
                continue;
            }
        }
        enqueue_external_message(t.queue, t.message, false, EventKind::Timer);
        if (t.interval != 0) {
            // Counted from the firing, not from the previous expiry.
            t.expiry = t.interval + count_now();
            active.insert(t);
        }
    }
}

// Should the runtime not have joined the Timer Thread, it is stopped and joined when the
// program's statics go (a joinable std::thread must never be destroyed).
struct TimerThreadGuard {
    ~TimerThreadGuard() { join_timer_thread(); }
};
TimerThreadGuard g_timer_thread_guard;

}  // namespace

std::int64_t time_since_start() {
    const std::int64_t base = g_clock_stopped.load(std::memory_order_acquire)
                                  ? g_stopped_at.load(std::memory_order_relaxed)
                                  : static_cast<std::int64_t>(tarvo::platform::monotonic_ns() - g_start_time);
    return base + g_clock_shift.load(std::memory_order_relaxed);
}

namespace testing {
void shift_clock(std::int64_t ns) {
    g_clock_shift.fetch_add(ns, std::memory_order_relaxed);
    if (g_clock_stopped.load(std::memory_order_acquire)) post_action(ClockMovedAction{});
}

void stop_clock(bool stopped) {
    if (stopped) g_stopped_at.store(static_cast<std::int64_t>(tarvo::platform::monotonic_ns() - g_start_time));
    g_clock_stopped.store(stopped, std::memory_order_release);
    post_action(ClockMovedAction{});  // a Timer Thread waiting on the other clock looks again
}

void wait_until_timer_thread_idle() {
    std::unique_lock lock(g_stopped_mutex);
    g_stopped_changed.wait(lock, [] { return g_timer_thread_waits && g_actions_taken == g_actions_posted; });
}
}  // namespace testing

std::uint64_t get_start_time() { return g_start_time; }

std::uint32_t osGetCount() { return static_cast<std::uint32_t>(count_now()); }

std::uint64_t osGetTime() {
    return count_now() - static_cast<std::uint64_t>(g_time_offset.load(std::memory_order_relaxed));
}

void osSetTime(std::uint64_t time) {
    g_time_offset.store(static_cast<std::int64_t>(count_now() - time), std::memory_order_relaxed);
}

std::int32_t osSetTimer(std::uint8_t* rdram, std::uint32_t timer, std::uint64_t countdown, std::uint64_t interval,
                        std::uint32_t queue, std::uint32_t message) {
    const std::uint64_t expiry = (countdown != 0 ? countdown : interval) + count_now();
    detail::st_host<std::uint64_t>(rdram, timer + timer_field::interval, interval);
    detail::st_host<std::uint64_t>(rdram, timer + timer_field::expiry, expiry);
    detail::st32(rdram, timer + timer_field::queue, queue);
    detail::st32(rdram, timer + timer_field::message, message);
    post_action(AddTimerAction{ArmedTimer{expiry, timer, interval, queue, message}});
    return 0;
}

std::int32_t osStopTimer(std::uint8_t*, std::uint32_t timer) {
    post_action(RemoveTimerAction{timer});
    return 0;
}

void start_timer_thread(std::uint8_t*) {
    std::lock_guard lock(g_thread_mutex);
    if (!g_timer_thread.joinable()) g_timer_thread = std::thread(timer_thread_func);
}

void join_timer_thread() {
    std::lock_guard lock(g_thread_mutex);
    if (!g_timer_thread.joinable()) return;
    post_action(StopTimerThreadAction{});
    g_timer_thread.join();
    // Timers armed but not fired are forgotten; a later start begins empty.
    TimerAction stale;
    std::lock_guard stopped_lock(g_stopped_mutex);
    while (g_actions.try_dequeue(stale)) ++g_actions_taken;
}

}  // namespace ostrel
