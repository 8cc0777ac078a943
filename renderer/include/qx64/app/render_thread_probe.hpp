#pragma once
// What the workload and present threads report at the points where one of them reads or frees
// what the other draws. Null in the program; a test sets one to hold a thread at such a point,
// which makes the window of a race between the two as wide as it likes without timing luck.

#include <condition_variable>
#include <cstdint>

namespace QX64 {

struct Present;

class RenderThreadProbe {
public:
    virtual ~RenderThreadProbe() = default;

    // Present thread: the image of frame `frame` of `present` is chosen and nothing of the frame
    // is recorded yet; then the frame's command list is submitted and its fence not yet waited for.
    virtual void presentImageChosen(const Present& present, std::uint32_t frame) {
        (void)present;
        (void)frame;
    }
    virtual void presentFrameSubmitted(const Present& present, std::uint32_t frame) {
        (void)present;
        (void)frame;
    }
    // Present thread: it has handled the present of `presentId` (a repeated slot when `repeat`)
    // and holds none of its locks.
    virtual void presentHandled(std::uint64_t presentId, bool repeat) {
        (void)presentId;
        (void)repeat;
    }
    // Workload thread, or the Gfx Thread before it destroys the targets for a new sample count:
    // a wait for the present thread that did not end at once starts (true) or ends (false).
    // Called with the waited-on mutex held.
    virtual void workloadWaitsForPresents(bool waiting) { (void)waiting; }
    // Workload thread: it has destroyed its render targets and interpolation targets.
    virtual void targetsDiscarded() {}
    // Workload thread: output frame `frame` of the workload of `workloadId` is about to be
    // rendered; it holds none of the locks the present thread takes.
    virtual void outputFrameStarts(std::uint64_t workloadId, std::uint32_t frame) {
        (void)workloadId;
        (void)frame;
    }
    // Present thread: a wait for the workload thread to render the rest of a workload's output
    // frames that did not end at once starts (true) or ends (false). Called with the waited-on
    // mutex held.
    virtual void presentWaitsForWorkload(bool waiting) { (void)waiting; }
};

// `condition.wait(lock, done)`, reporting to `probe` (may be null) when the wait does not end at once.
template <class Lock, class Done>
void waitReportingToProbe(std::condition_variable& condition, Lock& lock, RenderThreadProbe* probe, Done done) {
    if (done()) return;
    if (probe != nullptr) probe->workloadWaitsForPresents(true);
    condition.wait(lock, done);
    if (probe != nullptr) probe->workloadWaitsForPresents(false);
}

}  // namespace QX64
