#pragma once
// Waits on the renderer's queues for tests that read what reached the window: each wait ends on
// the event it names, or at the caller's deadline (a guard against a renderer that stopped).
#include <chrono>
#include <cstdint>
#include <mutex>

#include "qx64/app/present_queue.hpp"
#include "qx64/app/workload_queue.hpp"

namespace presentwaits {

using Clock = std::chrono::steady_clock;

// Returns once the present thread has published a present after the call (it then has handed
// every earlier present to the swap chain); false at `deadline` or once the queue stops.
inline bool waitForNextPresent(QX64::PresentQueue& queue, Clock::time_point deadline) {
    std::unique_lock lock(queue.presentIdMutex);
    const std::uint64_t seen = queue.presentedId;
    return queue.presentIdChanged.wait_until(lock, deadline,
                                             [&] { return queue.presentedId > seen || !queue.isRunning(); }) &&
           queue.isRunning();
}

// Returns once the workload thread has processed a workload after the call; false at `deadline`
// or once the queue stops.
inline bool waitForNextWorkload(QX64::WorkloadQueue& queue, Clock::time_point deadline) {
    std::unique_lock lock(queue.idMutex);
    const std::uint64_t seen = queue.processedWorkloadId;
    return queue.idCondition.wait_until(lock, deadline,
                                        [&] { return queue.processedWorkloadId > seen || !queue.isRunning(); }) &&
           queue.isRunning();
}

}  // namespace presentwaits
