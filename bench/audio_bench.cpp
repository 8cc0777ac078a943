// Speed of the translated audio microcode on one representative audio task: 8 voices, each
// ADPCM-decoded, resampled and envelope-mixed into dry and wet stereo, the wet pair pole-filtered
// and mixed back, interleaved and saved; 544 output samples (17 ms at 32 kHz). Reports the ratio
// of audio time produced to CPU time spent as "realtime_x".

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "synthetic_task.hpp"

namespace {

void BM_AudioTask8Voices(benchmark::State& state) {
    // Console RAM up to the highest address the task touches (physical 0x200000 and a margin).
    std::vector<std::uint8_t> image(4u << 20, 0);
    std::uint8_t* rdram = image.data();
    asp_test::SyntheticTask task(8);
    task.plant_data(rdram, 2);
    asp_test::plant_task(rdram, task.commands(0));
    if (asp_test::run_planted_task(rdram) != 1) {
        state.SkipWithError("audio task failed");
        return;
    }
    // Steady state: every later task continues the voices from their records.
    asp_test::plant_task(rdram, task.commands(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(asp_test::run_planted_task(rdram));
        benchmark::ClobberMemory();
    }
    const double audio_seconds = static_cast<double>(asp_test::SyntheticTask::samples_per_task) / 32000.0;
    state.counters["realtime_x"] =
        benchmark::Counter(audio_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudioTask8Voices);

}  // namespace

BENCHMARK_MAIN();
