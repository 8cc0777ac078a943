#pragma once
// Sleeping to an absolute deadline on the monotonic clock, for pacing that must not drift.

#include <cstdint>

namespace tarvo::platform {

// Sleeps until monotonic_ns() >= deadline_ns: the kernel's absolute-deadline sleep for most of
// the wait, then a short yield loop for the last stretch, so that wake-ups land within a few
// microseconds of the deadline. Returns at once when the deadline has passed.
void sleep_until_ns(std::uint64_t deadline_ns);

// Sleeps until about deadline_ns with the kernel's absolute-deadline sleep alone: it wakes
// within the kernel's slack (tens of microseconds) without spending the processor on the rest.
void sleep_until_ns_coarse(std::uint64_t deadline_ns);

}  // namespace tarvo::platform
