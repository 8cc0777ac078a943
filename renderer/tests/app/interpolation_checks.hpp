#pragma once
// Whether a stretch of a test's game frames was interpolated: the workload thread made more than
// one output frame of them. A game the VI history gives no rate (one framebuffer whose RAM never
// changes, or a pace that never settles) gets batches of one frame whatever the frame-rate
// setting, and a test that says it interpolates must then fail.
//
// One reason alone lets a game frame with a known rate below the target go as one frame: the
// present thread had not yet shown the frames of the batch before, so the workload thread made
// it one frame shorter (at twice the game's rate, two become one). That happens as often as the
// machine is loaded; the workload queue counts those game frames, and they are left out.
#include <gtest/gtest.h>

#include <cstdint>

#include "qx64/app/workload_queue.hpp"

namespace interpolationcheck {

// The workload thread's counts at one point of a test.
struct Counts {
    std::uint64_t gameFrames = 0;    // game frames whose id is published
    std::uint64_t interpolated = 0;  // game frames planned as more than one output frame
    std::uint64_t shortened = 0;     // game frames made into one frame for a present thread behind
};

// The game frames first: a game frame is counted as interpolated (or shortened) before its id is
// published, so the later counts cover every game frame of the first (and at most one more,
// being rendered).
inline Counts read(QX64::WorkloadQueue& queue) {
    Counts c;
    c.gameFrames = queue.currentProcessedWorkloadId();
    c.interpolated = queue.gameFramesInterpolated.load();
    c.shortened = queue.gameFramesShortenedToOne.load();
    return c;
}

// Success when every game frame between the two readings was planned as more than one output
// frame, but those shortened for a present thread behind, and at least one was. Readings made
// while the workload thread runs may each count one game frame that the other does not; that
// one is allowed for. `unexplained` more may go as one frame, where a test lets the machine's
// load skip presents (a skipped present leaves its framebuffer without the shown mark).
inline ::testing::AssertionResult batchesHaveSeveralFrames(const Counts& before, const Counts& after,
                                                           std::uint64_t unexplained = 0) {
    const std::uint64_t gameFrames = after.gameFrames - before.gameFrames;
    const std::uint64_t interpolated = after.interpolated - before.interpolated;
    const std::uint64_t shortened = after.shortened - before.shortened;
    if (gameFrames > 0 && interpolated > 0 && interpolated + shortened + 1 + unexplained >= gameFrames)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << interpolated << " of " << gameFrames
                                         << " game frames were made into more than one output frame, " << shortened
                                         << " into one for a present thread behind (all the others expected but "
                                         << unexplained + 1 << "): the game's frames were not interpolated";
}

}  // namespace interpolationcheck
