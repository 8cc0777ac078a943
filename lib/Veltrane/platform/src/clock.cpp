/*
 * Reads and sleeps on the monotonic clock, and runs a clock that either follows it or stands still
 * until moved by hand. While the clock is stopped, its waiters park in wait_stopped; a mode
 * change, shift or notify_stopped raises the event count and wakes them to look again.
 * wait_until_idle uses that count to tell when all registered waiters have caught up. One mutex
 * guards the waiter list, the count and the parked marks.
 */
#include "tarvo/platform/clock.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <stdexcept>

#include "tarvo/platform/platform.hpp"
#include "tarvo/platform/precise_sleep.hpp"

namespace tarvo::platform {

std::uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

void sleep_ns(std::uint64_t ns) {
    timespec req{static_cast<time_t>(ns / 1'000'000'000ull), static_cast<long>(ns % 1'000'000'000ull)};
    // A signal can cut the sleep short; only the remainder is then slept, not the whole time
    // again.
    timespec rem{};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &req, &rem) == EINTR) req = rem;
}

Clock::Clock(Mode mode) : stopped_(mode == Mode::Stopped) {}

std::int64_t Clock::host_now_ns() { return static_cast<std::int64_t>(monotonic_ns()); }

Clock::Waiter::Waiter(Clock& clock, std::function<void()> wake) : clock_(clock), wake_(std::move(wake)) {
    std::lock_guard lock(clock_.mutex_);
    clock_.waiters_.push_back(this);
}

Clock::Waiter::~Waiter() {
    {
        std::lock_guard lock(clock_.mutex_);
        std::erase(clock_.waiters_, this);
    }
    clock_.changed_.notify_all();  // a test waiting for the others may now see them idle
}

Clock::Stopped Clock::wait_stopped(Waiter& waiter, Timeout timeout, std::optional<std::int64_t> deadline_ns,
                                   const std::function<bool()>& take) {
    std::unique_lock lock(mutex_);
    if (!stopped_.load(std::memory_order_acquire)) return Stopped::Running;
    // Fixed once, before the loop, so that wake-ups do not restart the timeout. A given deadline
    // wins over it.
    if (!deadline_ns && timeout) deadline_ns = now_ns() + timeout->count();
    for (;;) {
        // Tried before the deadline, so what is ready at that moment is still taken. It runs under
        // mutex_ and must not call anything that locks it.
        if (take()) return Stopped::Taken;
        if (!stopped_.load(std::memory_order_acquire)) return Stopped::Running;
        if (deadline_ns && now_ns() >= *deadline_ns) return Stopped::TimedOut;
        waiter.parked_ = true;
        // Parked at event 4, a waiter stops counting as idle once a shift makes it 5, even before
        // it wakes.
        waiter.seen_ = events_;
        changed_.notify_all();
        changed_.wait(lock);
        waiter.parked_ = false;
    }
}

void Clock::sleep_until(Waiter& waiter, std::int64_t deadline_ns) {
    for (;;) {
        if (!stopped_.load(std::memory_order_acquire)) {
            // The monotonic time at which the clock, with its shifts, reaches the deadline.
            const std::int64_t host_deadline = deadline_ns - shift_.load(std::memory_order_relaxed);
            // A deadline of 1000 with a shift of 300 is host time 700. A negative result would
            // turn huge when cast to unsigned.
            if (host_deadline > 0) sleep_until_ns_coarse(static_cast<std::uint64_t>(host_deadline));
            return;
        }
        if (wait_stopped(waiter, std::nullopt, deadline_ns, [] { return false; }) != Stopped::Running) return;
    }
}

void Clock::notify_stopped() {
    {
        std::lock_guard lock(mutex_);
        // Counted under the lock, so the event cannot slip between a waiter's take() and its wait.
        ++events_;
    }
    changed_.notify_all();
}

void Clock::change_mode(bool stopped) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_.load(std::memory_order_relaxed) == stopped) return;
        // Stored before the release store of the mode, so a thread that sees the clock stopped
        // also sees when.
        if (stopped) stopped_at_.store(host_now_ns(), std::memory_order_relaxed);
        stopped_.store(stopped, std::memory_order_release);
        ++events_;
        // Waiters in a host wait go on waiting on the stopped clock, and back.
        for (Waiter* w : waiters_)
            if (w->wake_) w->wake_();
    }
    changed_.notify_all();
}

void Clock::stop() { change_mode(true); }
void Clock::run() { change_mode(false); }

void Clock::shift(std::int64_t ns) {
    {
        std::lock_guard lock(mutex_);
        shift_.fetch_add(ns, std::memory_order_relaxed);
        ++events_;
    }
    changed_.notify_all();
}

void Clock::wait_until_idle() {
    std::unique_lock lock(mutex_);
    if (!stopped_.load(std::memory_order_relaxed) && !waiters_.empty())
        throw std::logic_error("Clock::wait_until_idle on a running clock: its waiters never park on it");
    const auto idle = [this](const Waiter* w) { return w->parked_ && w->seen_ == events_; };
    changed_.wait(lock, [&] { return std::all_of(waiters_.begin(), waiters_.end(), idle); });
}

}  // namespace tarvo::platform
