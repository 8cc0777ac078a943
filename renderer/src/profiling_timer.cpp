#include "qx64/profiling_timer.hpp"

#include <algorithm>
#include <numeric>

#include "tarvo/platform/platform.hpp"
#include "tarvo/platform/precise_sleep.hpp"

namespace QX64 {

// The platform's monotonic clock is the steady clock on this host; using it directly keeps the
// timers and the deadline sleep on one time base.
std::int64_t steadyNowNs() { return static_cast<std::int64_t>(tarvo::platform::monotonic_ns()); }

ProfilingTimer::ProfilingTimer(std::uint32_t length) : history_(std::max<std::uint32_t>(length, 1), 0.0) {}

void ProfilingTimer::start() { startTime_ = steadyNowNs(); }

double ProfilingTimer::elapsedMs(std::int64_t now) const {
    // Whole microseconds first, so the graphs show what the clock can be trusted for.
    return static_cast<double>((now - startTime_) / 1000) / 1000.0;
}

double ProfilingTimer::end() {
    accumulatedMs_ += elapsedMs(steadyNowNs());
    startTime_ = 0;
    return accumulatedMs_;
}

void ProfilingTimer::logValue(double ms) {
    history_[historyIndex_] = ms;
    historyIndex_ = (historyIndex_ + 1) % static_cast<std::uint32_t>(history_.size());
}

void ProfilingTimer::logAndRestart() {
    std::int64_t now = steadyNowNs();
    if (startTime_ == 0) {
        accumulatedMs_ = 0.0;
        startTime_ = now;
    }
    logValue(elapsedMs(now) + accumulatedMs_);
    accumulatedMs_ = 0.0;
    startTime_ = now;
}

double ProfilingTimer::average() const {
    return std::accumulate(history_.begin(), history_.end(), 0.0) / static_cast<double>(history_.size());
}

void precisionSleepUntil(std::int64_t targetNs) {
    if (targetNs <= 0) return;
    tarvo::platform::sleep_until_ns(static_cast<std::uint64_t>(targetNs));
}

}  // namespace QX64
