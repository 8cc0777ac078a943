// A synthetic game frame (a fill and a shaded triangle, display lists in console RAM) through
// the application on lavapipe (no vsync), in windows of 320x240 and 1280x960:
// - BM_PresentEmptyFrame: the reference, a blank VI presented (the clear alone);
// - BM_GameFrame: the frame interpreted, rendered by the workload thread into its target and
//   presented; "over_empty" is its rate divided by the empty frame's at the same size;
// - BM_InterpretAndUpload / BM_EmptyListAndUpload: the CPU side of a frame, the interpretation
//   of the display lists plus the workload's stream upload (submitted and waited for), against
//   an empty display list; "over_empty_list" is the frame's time over the empty list's.
// Needs an X server: xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/qx64_game_frame_bench
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <xxhash.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display_list_builder.hpp"
#include "bench_application.hpp"
#include "qx64/app/application.hpp"
#include "qx64/gbi.hpp"
#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/interpreter/interpreter.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"

namespace {

using namespace qx64test;

constexpr std::uint32_t UcodeText = 0x7000, UcodeData = 0x8000, UcodeSize = 0x100;
constexpr std::uint32_t List = 0x10000, EmptyList = 0x18000, Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000;
constexpr std::uint32_t ColorImage = 0x100000;

Cmd shadeCombine() {
    const std::uint32_t a = 15, b = 15, c = 31, d = 4, aa = 7, ba = 7, ca = 7, da = 4;
    const std::uint32_t high = (a << 20) | (c << 15) | (aa << 12) | (ca << 9) | (a << 5) | c;
    const std::uint32_t low = (b << 28) | (b << 24) | (aa << 21) | (ca << 18) | (d << 15) | (ba << 12) | (da << 9) |
                              (d << 6) | (ba << 3) | da;
    return {op(0xFC) | high, low};
}
Cmd cycleType(std::uint32_t type) { return {op(0xBA) | (20u << 8) | 2u, type << 20}; }

void writeFrame(std::vector<std::uint8_t>& ram) {
    ConsoleMemoryBuilder memory(ram);
    for (std::uint32_t a = UcodeText; a < UcodeData + UcodeSize; ++a) memory.u8(a, std::uint8_t(a * 131u + 7u));
    QX64::Matrix projection = QX64::Matrix::identity();
    projection.m[0][0] = projection.m[1][1] = projection.m[2][2] = 0.01f;
    memory.fixedMatrix(Mtx, projection);
    memory.fixedMatrix(Mtx + 0x40, QX64::Matrix::identity());
    memory.viewport(Vp, 640, 480, 511, 640, 480, 511);
    std::vector<qx64test::Vertex> v(3);
    v[0].x = -80, v[0].y = -67, v[0].r = 255;
    v[1].x = 80, v[1].y = -67, v[1].g = 255;
    v[2].x = 0, v[2].y = 73, v[2].b = 255;
    memory.vertices(Verts, v);
    memory.list(List, {{op(0xFF) | (2u << 19) | 319u, ColorImage},
                       {op(0xED), ((320u * 4) << 12) | (240u * 4)},
                       cycleType(3),
                       rdp::fillColor(0x21112111u),
                       rdp::fillRectangle(0, 0, 319 * 4, 239 * 4),
                       cycleType(0),
                       shadeCombine(),
                       f3d::setGeometryMode(0x4u | 0x200u),
                       f3d::matrix(Mtx, 0x3),
                       f3d::matrix(Mtx + 0x40, 0x2),
                       f3d::viewport(Vp),
                       f3d::vertex(Verts, 3, 0),
                       f3d::triangle(0, 1, 2),
                       rdp::fullSync(),
                       f3d::end()});
    memory.list(EmptyList, {rdp::fullSync(), f3d::end()});
}

// The application showing the frame's 320 x 240 colour image.
struct Rig : BenchWindow {
    bool open(int width, int height) {
        writeFrame(ram);
        registerBenchMicrocode(ram, UcodeText, UcodeData, UcodeSize, "2.0D, 04-01-96 (F3D SDK 2.0E)");
        if (!BenchWindow::open("game frame bench", width, height)) return false;
        showNTSC(ColorImage + 640, 320);
        return true;
    }
    void sendFrame(std::uint32_t list) { sendList(list, UcodeText, UcodeData); }
};

std::map<int, double> g_emptyRate;  // presents per second, by window width

double runPresents(benchmark::State& state, bool frame) {
    const int width = int(state.range(0)), height = int(state.range(1));
    Rig rig;
    if (!rig.open(width, height)) {
        state.SkipWithError((rig.failure + " (run under xvfb-run with lavapipe)").c_str());
        return 0.0;
    }
    rig.vi[0] = frame ? 2 : 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (frame) rig.sendFrame(List);
        rig.vi[3] ^= 1;  // a VI change, so that every screen update presents
        rig.app->updateScreen();
        rig.app->presentQueue->waitForPresentId(rig.app->lastPresentId);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());  // items_per_second: frames per second
    state.counters["presented"] = double(rig.app->presentQueue->framesPresented.load());
    return seconds > 0 ? double(state.iterations()) / seconds : 0.0;
}

void BM_PresentEmptyFrame(benchmark::State& state) { g_emptyRate[int(state.range(0))] = runPresents(state, false); }

void BM_GameFrame(benchmark::State& state) {
    const double rate = runPresents(state, true);
    const auto empty = g_emptyRate.find(int(state.range(0)));
    if (empty != g_emptyRate.end() && empty->second > 0) state.counters["over_empty"] = rate / empty->second;
}

double g_emptyListSeconds = 0.0;

// Interpretation into the State's workload and the upload of its streams, per frame.
double runInterpretAndUpload(benchmark::State& state, std::uint32_t list) {
    Rig rig;
    if (!rig.open(320, 240)) {
        state.SkipWithError((rig.failure + " (run under xvfb-run with lavapipe)").c_str());
        return 0.0;
    }
    auto* workload = dynamic_cast<QX64::Workload*>(rig.app->state->workload.get());
    if (workload == nullptr) {
        state.SkipWithError("the State holds no framebuffer-pair workload");
        return 0.0;
    }
    QX64::BufferUploader uploader(rig.app->device.get());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        workload->begin(rig.ram.data());
        rig.app->state->rsp->reset();
        rig.app->interpreter->loadUCodeGBI(UcodeText, UcodeData, true);
        rig.app->interpreter->processDisplayLists(list, reinterpret_cast<QX64::DisplayList*>(rig.ram.data() + list));
        workload->drawData_.recordCounts();
        workload->drawData_.uploadStreams(rig.app->workloadGraphicsWorker.get(), &uploader);
        uploader.wait();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
}

void BM_EmptyListAndUpload(benchmark::State& state) { g_emptyListSeconds = runInterpretAndUpload(state, EmptyList); }

void BM_InterpretAndUpload(benchmark::State& state) {
    const double perFrame = runInterpretAndUpload(state, List);
    if (g_emptyListSeconds > 0) state.counters["over_empty_list"] = perFrame / g_emptyListSeconds;
}

BENCHMARK(BM_PresentEmptyFrame)->Args({320, 240})->Args({1280, 960})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_GameFrame)->Args({320, 240})->Args({1280, 960})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_EmptyListAndUpload)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_InterpretAndUpload)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
