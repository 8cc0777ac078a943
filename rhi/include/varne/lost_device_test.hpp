// The simulated device loss shared by the back-ends: "VARNE_LOSE_DEVICES" and
// "VARNE_LOSE_DEVICE_AFTER" make devices report loss, so recovery can be tested without a GPU fault.
#pragma once

#include <atomic>
#include <cstdint>

namespace varne {

// Nanoseconds of the steady clock, the time base of the loss deadlines.
int64_t lostDeviceClockNs();

// Arms `deadline` once per device when the environment asks for a loss and fewer devices than
// "VARNE_LOSE_DEVICES" (default 1) have been armed in this process. A deadline of 0 stays unarmed.
void armLostDeviceTest(std::atomic<int64_t> &deadline);

// True once an armed deadline has passed; prints the loss line the first time `reported` is set.
bool lostDeviceDeadlinePassed(const std::atomic<int64_t> &deadline, std::atomic<bool> &reported);

}  // namespace varne
