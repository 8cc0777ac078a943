#pragma once
// Whether a stretch of a test's game frames was interpolated: the workload thread made more than
// one output frame of them. A game the VI history gives no rate (one framebuffer whose RAM never
// changes, or a pace that never settles) gets batches of one frame whatever the frame-rate
// setting, and a test that says it interpolates must then fail.
#include <gtest/gtest.h>

#include <cstdint>

#include "qx64/app/workload_queue.hpp"

namespace interpolationcheck {

// The workload thread's counts at one point of a test.
struct Counts {
    std::uint64_t gameFrames = 0;    // game frames whose id is published
    std::uint64_t interpolated = 0;  // game frames planned as more than one output frame
};

// The game frames first: a game frame is counted as interpolated before its id is published, so
// the second count covers every game frame of the first (and at most one more, being rendered).
inline Counts read(QX64::WorkloadQueue& queue) {
    Counts c;
    c.gameFrames = queue.currentProcessedWorkloadId();
    c.interpolated = queue.gameFramesInterpolated.load();
    return c;
}

// Success when at least `share` (0 to 1) of the game frames between the two readings were
// planned as more than one output frame. Readings made while the workload thread runs may each
// count one game frame that the other does not; that one is allowed for.
inline ::testing::AssertionResult batchesHaveSeveralFrames(const Counts& before, const Counts& after, double share) {
    const std::uint64_t gameFrames = after.gameFrames - before.gameFrames;
    const std::uint64_t interpolated = after.interpolated - before.interpolated;
    const std::uint64_t wanted = static_cast<std::uint64_t>(share * double(gameFrames) + 0.999999);
    if (gameFrames > 0 && interpolated + 1 >= wanted && interpolated > 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << interpolated << " of " << gameFrames
                                         << " game frames were made into more than one output frame (at least "
                                         << (wanted > 0 ? wanted - 1 : 0) << " expected): the game's frames "
                                         << "were not interpolated";
}

}  // namespace interpolationcheck
