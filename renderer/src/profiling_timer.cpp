#include "qx64/profiling_timer.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "tarvo/platform/platform.hpp"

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

namespace {

// How long one short sleep really takes on this thread, learned from the sleeps it has made
// (running mean and variance, Welford's method). The sleep loop stops once the time left is
// within the mean plus two standard deviations and spins for the rest.
struct ShortSleepEstimate {
    double estimate = 0.0001;
    double mean = 0.0001;
    double m2 = 0.0;
    std::uint64_t count = 1;

    void add(double observed) {
        ++count;
        const double delta = observed - mean;
        mean += delta / static_cast<double>(count);
        m2 += (observed - mean) * delta;
        estimate = mean + 2.0 * std::sqrt(m2 / static_cast<double>(count - 1));
    }
};

thread_local ShortSleepEstimate t_sleepEstimate;

constexpr std::uint64_t ShortSleepNs = 100'000;
// A sleep this long was pre-empted; it says nothing about the normal wake-up time.
constexpr double PreemptedSleepSeconds = 0.002;

}  // namespace

double precisionSleepEstimate() { return t_sleepEstimate.estimate; }

void precisionSleepUntil(std::int64_t targetNs) {
    std::int64_t now = steadyNowNs();
    if (targetNs - now < 0) return;
    double seconds = static_cast<double>(targetNs - now) / 1e9;
    std::int64_t last = now;
    ShortSleepEstimate& stats = t_sleepEstimate;
    while (seconds > stats.estimate) {
        tarvo::platform::sleep_ns(ShortSleepNs);
        const std::int64_t t = steadyNowNs();
        const double observed = static_cast<double>(t - last) / 1e9;
        seconds -= observed;
        last = t;
        if (observed < PreemptedSleepSeconds) stats.add(observed);
    }
    while (steadyNowNs() < targetNs) {
    }
}

}  // namespace QX64
