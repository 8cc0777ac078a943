// Presented frames per second through the application's present thread on a real window
// (lavapipe, no vsync): a 320x240 framebuffer from console RAM drawn scaled into windows of
// 320x240 and 1280x960, against the reference of a black frame (the clear alone) at the same
// size; "over_black" on the picture's run is its rate divided by the black frame's.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench_application.hpp"
#include "qx64/app/application.hpp"

namespace {

// The application showing a 320 x 240 picture of one colour from console RAM.
struct Rig : BenchWindow {
    bool open(int width, int height) {
        if (!BenchWindow::open("present bench", width, height)) return false;
        const std::uint16_t pixel = (20u << 11) | (25u << 6) | (9u << 1) | 1u;
        for (std::uint32_t a = 0x100000 - 0x1000; a < 0x100000 + 320 * 242 * 2; a += 2) std::memcpy(&ram[a], &pixel, 2);
        showNTSC(0x100000, 320);
        return true;
    }
};

std::map<int, double> g_blackRate;  // by window width

void runPresents(benchmark::State& state, bool picture) {
    const int width = int(state.range(0)), height = int(state.range(1));
    Rig rig;
    if (!rig.open(width, height)) {
        state.SkipWithError((rig.failure + " (run under xvfb-run with lavapipe)").c_str());
        return;
    }
    rig.vi[0] = picture ? 2 : 0;
    std::uint16_t toggle = 0;
    for (auto _ : state) {
        // A change the screen update sees: one RAM pixel of the picture, or a VI register of
        // the blank frame.
        if (picture) {
            toggle ^= 0x0002;
            std::memcpy(&rig.ram[0x100000 + 642], &toggle, 2);
        } else {
            rig.vi[3] ^= 1;
        }
        rig.app->updateScreen();
        rig.app->presentQueue->waitForPresentId(rig.app->lastPresentId);
    }
    state.SetItemsProcessed(state.iterations());  // items_per_second: presents per second
    state.counters["presented"] = double(rig.app->presentQueue->framesPresented.load());
}

void BM_PresentBlackFrame(benchmark::State& state) {
    const auto start = std::chrono::steady_clock::now();
    runPresents(state, false);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s > 0) g_blackRate[int(state.range(0))] = double(state.iterations()) / s;
}

void BM_PresentRAMPicture(benchmark::State& state) {
    const auto start = std::chrono::steady_clock::now();
    runPresents(state, true);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto black = g_blackRate.find(int(state.range(0)));
    if (s > 0 && black != g_blackRate.end() && black->second > 0)
        state.counters["over_black"] = (double(state.iterations()) / s) / black->second;
}

BENCHMARK(BM_PresentBlackFrame)->Args({320, 240})->Args({1280, 960})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PresentRAMPicture)->Args({320, 240})->Args({1280, 960})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
