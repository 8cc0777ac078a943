#include "tarvo/platform/precise_sleep.hpp"

#include <cerrno>
#include <ctime>
#include <sched.h>

#include "tarvo/platform/platform.hpp"

namespace tarvo::platform {

namespace {
// The kernel's wake-up slack; the rest is waited out by yielding.
constexpr std::uint64_t spin_window_ns = 200'000;
}

void sleep_until_ns_coarse(std::uint64_t deadline_ns) {
    if (monotonic_ns() >= deadline_ns) return;
    timespec ts{static_cast<time_t>(deadline_ns / 1'000'000'000ull), static_cast<long>(deadline_ns % 1'000'000'000ull)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void sleep_until_ns(std::uint64_t deadline_ns) {
    if (deadline_ns > spin_window_ns) sleep_until_ns_coarse(deadline_ns - spin_window_ns);
    while (monotonic_ns() < deadline_ns) sched_yield();
}

}  // namespace tarvo::platform
