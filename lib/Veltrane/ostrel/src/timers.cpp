// The console count, the OS time and console timers on the Timer Thread.
#include "ostrel/timers.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <variant>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "internal.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/threads.hpp"
#include "tarvo/platform/clock.hpp"
#include "tarvo/platform/platform.hpp"

namespace ostrel {
namespace {

// Read once, before main, by the static initialiser.
const std::uint64_t g_start_time = tarvo::platform::monotonic_ns();
std::atomic<std::int64_t> g_time_offset{0};
// The layer's clock: the console's count, its time and its timers' waits. A clock of its own, so
// that a test moving the console's time moves nothing else.
tarvo::platform::Clock g_clock;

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
// The clock stopped or runs again: the Timer Thread ends its wait and looks at its timers again.
struct ClockChangedAction {};
using TimerAction = std::variant<AddTimerAction, RemoveTimerAction, StopTimerThreadAction, ClockChangedAction>;

moodycamel::BlockingConcurrentQueue<TimerAction> g_actions{192};

void post_action(TimerAction action) {
    g_actions.enqueue(std::move(action));
    g_clock.notify();
}

// The Timer Thread's wait for an action: without a time-out (`wait_ms` empty) or for at most
// `wait_ms` milliseconds of the layer's clock; false when that time ran out.
bool wait_for_action(tarvo::platform::Clock::Waiter& waiter, TimerAction& action, std::optional<std::int64_t> wait_ms) {
    tarvo::platform::Clock::Timeout timeout;
    if (wait_ms) timeout = std::chrono::milliseconds(*wait_ms);
    return g_clock.wait_for(
        waiter, timeout, [&] { return g_actions.try_dequeue(action); },
        [&](tarvo::platform::Clock::Timeout) {
            if (!wait_ms) {
                g_actions.wait_dequeue(action);
                return true;
            }
            return g_actions.wait_dequeue_timed(action, std::chrono::milliseconds(*wait_ms));
        });
}
std::mutex g_thread_mutex;
std::thread g_timer_thread;
// The Timer Thread's place among the clock's waiters, from before its start until its join.
std::optional<tarvo::platform::Clock::Waiter> g_timer_waiter;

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

void timer_thread_func(tarvo::platform::Clock::Waiter& waiter) {
    set_native_thread_name("Timer Thread");
    set_native_thread_priority(3);
    std::set<ArmedTimer> active;
    for (;;) {
        while (active.empty()) {
            TimerAction action;
            wait_for_action(waiter, action, std::nullopt);
            if (apply_action(active, action)) return;
        }
        ArmedTimer t = *active.begin();
        active.erase(active.begin());

        const std::int64_t remaining = static_cast<std::int64_t>(ns_from_count(t.expiry)) - time_since_start();
        if (remaining >= 1000) {
            TimerAction action;
            const std::int64_t wait_ms = remaining / 1'000'000;
            if (wait_for_action(waiter, action, wait_ms)) {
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

std::int64_t time_since_start() { return g_clock.now_ns() - static_cast<std::int64_t>(g_start_time); }

tarvo::platform::Clock& console_clock() { return g_clock; }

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
    if (g_timer_thread.joinable()) return;
    g_timer_waiter.emplace(g_clock, [] { g_actions.enqueue(ClockChangedAction{}); });
    g_timer_thread = std::thread(timer_thread_func, std::ref(*g_timer_waiter));
}

void join_timer_thread() {
    std::lock_guard lock(g_thread_mutex);
    if (!g_timer_thread.joinable()) return;
    post_action(StopTimerThreadAction{});
    g_timer_thread.join();
    g_timer_waiter.reset();
    // Timers armed but not fired are forgotten; a later start begins empty.
    TimerAction stale;
    while (g_actions.try_dequeue(stale)) {
    }
}

}  // namespace ostrel
