// Lateness of waits of 1 ms: QX64::precisionSleepUntil against a plain sleep of the same length
// on the same thread. Each iteration is 100 waits; the counters report the mean and the largest
// lateness in microseconds, and the plain sleep's mean divided by the precise one's
// ("ratio" on the precise run, once both have run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "qx64/profiling_timer.hpp"
#include "tarvo/platform/platform.hpp"

namespace {

constexpr std::int64_t WaitNs = 1'000'000;
constexpr int WaitsPerIteration = 100;

double g_plainMeanUs = 0.0;

struct Lateness {
    double sumUs = 0.0;
    double maxUs = 0.0;
    std::int64_t count = 0;
    void add(std::int64_t lateNs) {
        const double us = static_cast<double>(lateNs) / 1000.0;
        sumUs += us;
        maxUs = std::max(maxUs, us);
        ++count;
    }
    double mean() const { return count ? sumUs / static_cast<double>(count) : 0.0; }
};

void BM_PlainSleep1ms(benchmark::State& state) {
    Lateness late;
    for (auto _ : state) {
        for (int i = 0; i < WaitsPerIteration; ++i) {
            const std::int64_t target = QX64::steadyNowNs() + WaitNs;
            tarvo::platform::sleep_ns(static_cast<std::uint64_t>(WaitNs));
            late.add(QX64::steadyNowNs() - target);
        }
    }
    g_plainMeanUs = late.mean();
    state.counters["mean_late_us"] = late.mean();
    state.counters["max_late_us"] = late.maxUs;
}
BENCHMARK(BM_PlainSleep1ms)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrecisionSleep1ms(benchmark::State& state) {
    Lateness late;
    for (auto _ : state) {
        for (int i = 0; i < WaitsPerIteration; ++i) {
            const std::int64_t target = QX64::steadyNowNs() + WaitNs;
            QX64::precisionSleepUntil(target);
            late.add(QX64::steadyNowNs() - target);
        }
    }
    state.counters["mean_late_us"] = late.mean();
    state.counters["max_late_us"] = late.maxUs;
    state.counters["estimate_us"] = QX64::precisionSleepEstimate() * 1e6;
    if (late.mean() > 0.0 && g_plainMeanUs > 0.0) state.counters["plain_over_precise"] = g_plainMeanUs / late.mean();
}
BENCHMARK(BM_PrecisionSleep1ms)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
