#pragma once
// Section timing for the renderer's frame-time graphs, and a precise sleep for pacing.

#include <cstdint>
#include <vector>

namespace QX64 {

// Steady-clock time in nanoseconds (the clock precisionSleepUntil and the timers use).
std::int64_t steadyNowNs();

// Measures sections of work, adds them up, and keeps the last totals (milliseconds with
// microsecond resolution) in a ring. Driven by one thread; allocates only when constructed.
class ProfilingTimer {
public:
    // `length` slots in the ring; a length of 0 is taken as 1.
    explicit ProfilingTimer(std::uint32_t length = 120);

    void reset() { accumulatedMs_ = 0.0; }
    void start();
    // Adds the time since `start` to the running total and returns the total.
    double end();
    // Writes the running total into the ring and advances it.
    void log() { logValue(accumulatedMs_); }
    void logValue(double ms);
    // Logs the time since the previous call (plus anything accumulated) and starts again; the
    // first call logs about 0.
    void logAndRestart();

    std::uint32_t historyIndex() const { return historyIndex_; }
    std::size_t historySize() const { return history_.size(); }
    const double* historyData() const { return history_.data(); }
    // Mean of every slot; slots never written count as 0.
    double average() const;
    double accumulatedMs() const { return accumulatedMs_; }

private:
    double elapsedMs(std::int64_t now) const;

    std::vector<double> history_;
    std::uint32_t historyIndex_ = 0;
    double accumulatedMs_ = 0.0;
    std::int64_t startTime_ = 0;
};

// Returns at or after `targetNs` on the steady clock; at once when it has passed. Sleeps in
// 100 us steps while the time left exceeds what one such step has been taking on this thread
// (its mean plus two standard deviations, learned per thread), then spins to the target.
void precisionSleepUntil(std::int64_t targetNs);
// The calling thread's current estimate of one short sleep, in seconds (0.0001 at first).
double precisionSleepEstimate();

}  // namespace QX64
