// A frame of 300 varied draw calls (textured F3DEX2 triangles and texture rectangles, four
// combiners, three blenders, three textures, a primitive colour of its own per draw, over two
// 320 x 240 framebuffers), written into console RAM as a game writes it, against an empty frame
// (a display list with only its full sync) in the same run, on lavapipe:
// - BM_InterpretAndUpload/300 and /0: the CPU side of a frame, the display lists interpreted
//   and flushed (render-to-RAM off) and the workload's streams uploaded; "us_per_draw" is the
//   frame's time over its draw calls, "over_empty" its time over the empty frame's;
// - BM_FrameRate/<width>/<height>/300 and /0: the frame interpreted, rendered into console RAM at
//   its full sync (the game's set-up), rendered again by the workload thread and presented in a
//   window of that size; "over_empty" is its rate over the empty frame's at the same size
//   ("time_over_empty" its frame time over the empty frame's),
//   "interpret_ms" the part until the full sync's render into RAM is back and "present_wait_ms"
//   the wait for the workload thread's render and the present, "process_cpu_ms" the CPU time of
//   every thread of the process (lavapipe's included) per frame;
// - BM_FrameRateOfDots/320/240/300: the same frame with every draw 2 x 2 pixels, the cost of the
//   draws without their pixels; "over_empty" as above;
// - BM_RenderToRAMByPipeline/0 and /1: the 300-draw frame interpreted and rendered into console
//   RAM at its full sync and again by the workload thread, drawn with the ubershaders only (0) or
//   once the raster shader cache has built every specialised shader of the frame (1); the counters
//   give the draws of the last frame by pipeline kind, and "over_ubershaders" the settled frame's
//   time over the ubershader frame's.
// Needs an X server: xvfb-run -a -s "-screen 0 1600x1200x24" build/bench/qx64_pixel_frame_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <SDL2/SDL.h>
#include <xxhash.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_application.hpp"
#include "pixel_suite.hpp"
#include "qx64/app/application.hpp"
#include "qx64/app/workload_queue.hpp"
#include "qx64/gbi.hpp"
#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/interpreter/framebuffer_sync.hpp"
#include "qx64/interpreter/interpreter.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"

namespace {

using namespace qx64pixels;
using namespace qx64pixels::gbi;

constexpr std::uint32_t UcodeText = 0x1000, UcodeData = 0x2000, UcodeSize = 0x100;
constexpr std::uint32_t FrameA = 0x100000, FrameB = 0x140000;  // two 320 x 240 16-bit images
constexpr std::uint32_t DataBase = 0x200000, DataSize = 0x100000;
constexpr std::uint32_t Width = 320, Height = 240;

struct Frame {
    std::uint32_t list = 0, bytes = 0;
};

// The frame's memory and its display list; `draws` of 0 gives the empty frame. The quads are
// `quad` pixels wide and high, the rectangles `quad` less 8.
Frame writeFrame(std::vector<std::uint8_t>& ram, std::uint32_t draws, std::uint32_t region, std::int32_t quad = 40) {
    const std::int32_t rect = quad > 8 ? quad - 8 : quad;
    Scene s(ram.data(), DataBase + region * DataSize, DataSize);
    const Combine combiners[4] = {
        {AZero, BZero, CZero, DTex0, AlZero, AlZero, AlCZero, AlTex0},
        {APrim, BEnv, CTex0, DEnv, AlZero, AlZero, AlCZero, AlOne},
        {ATex0, BZero, CShade, DZero, AlZero, AlZero, AlCZero, AlShade},
        {APrim, BEnv, CEnvAlpha, DEnv, AlPrim, AlZero, AlCTex0, AlZero},
    };
    const std::uint32_t blenders[3] = {ForceBlend | blender(BlIn, BlA0, BlIn, BlA1),
                                       ForceBlend | ImageRead | blender(BlIn, BlAIn, BlMem, Bl1MA),
                                       ForceBlend | blender(BlFog, BlAFog, BlIn, Bl1MA)};
    std::uint32_t textures[3];
    for (std::uint32_t k = 0; k < 3; ++k)
        textures[k] = s.texture16(16, 16, [k](std::uint32_t x, std::uint32_t y) {
            return console::rgba16((x * 2 + k * 5) & 31, (y * 2 + k) & 31, (x + y + k * 9) & 31, (x + y) & 1);
        });
    const Image a{FrameA, Width, Height, B16}, b{FrameB, Width, Height, B16};
    Mat4 ortho = Mat4::identity();
    ortho.m[0][0] = 1.0 / 160;
    ortho.m[1][1] = 1.0 / 120;
    ortho.m[2][2] = 1.0 / 512;
    const std::uint32_t projection = s.matrix(ortho), modelView = s.matrix(Mat4::identity());
    const std::uint32_t vp = s.viewport(a);

    const auto useImage = [&](const Image& im) {
        s.add({pipeSync(), colorImage(RGBA, B16, im.width, im.address), scissor(0, 0, im.width * 4, im.height * 4)});
        s.clear(im, 0x00010001u);
    };
    useImage(a);
    s.add({matrix(projection, MtxProjection | MtxLoad), matrix(modelView, MtxModelView | MtxLoad), viewport(vp),
           geometryMode(0xFFFFFFu, Shade | ShadingSmooth), {op(0xD7) | (1u << 1), 0xFFFFFFFFu}, fogColor(0x80A0C060u),
           envColor(0x20406080u)});
    std::uint32_t loaded = ~0u;
    for (std::uint32_t i = 0; i < draws; ++i) {
        if (i == draws / 2) useImage(b);
        const std::uint32_t tex = (i / 12) % 3;
        if (tex != loaded) {
            const std::uint32_t words = 16 * 2 / 8;
            s.add({textureImage(RGBA, B16, 1, textures[tex]), setTile(RGBA, B16, 0, 0, 7), loadSync(),
                   loadBlock(7, 256, (2048 + words - 1) / words), pipeSync(), setTile(RGBA, B16, words, 0, 0, 0, 0, 0),
                   setTileSize(0, 0, 0, 15 * 4, 15 * 4)});
            loaded = tex;
        }
        s.add({pipeSync(), otherModeHigh(OneCycle), renderMode(blenders[(i / 4) % 3]), setCombine(combiners[i % 4]),
               primColor(0x10203000u | ((i * 37) & 0xFF) << 24 | 0x80u)});
        const std::int32_t x = std::int32_t((i * 53) % 280), y = std::int32_t((i * 29) % 200);
        if (i % 2 == 0) {
            // Two textured triangles (a quad) in screen units centred on the image.
            const auto vx = [&](std::int32_t px, std::int32_t py, std::int16_t st, std::int16_t tt, std::uint8_t c) {
                return Vtx{std::int16_t(px - 160), std::int16_t(120 - py), 0, st, tt, c, std::uint8_t(255 - c), 128, 200};
            };
            const std::uint32_t verts =
                s.vertices({vx(x, y, 0, 0, 40), vx(x + quad, y, 15 << 5, 0, 90),
                            vx(x + quad, y + quad, 15 << 5, 15 << 5, 160), vx(x, y + quad, 0, 15 << 5, 220)});
            s.add({vertices(verts, 4, 0), tri2(0, 1, 2, 0, 2, 3)});
        } else {
            s.add(textureRect(std::uint32_t(x) * 4, std::uint32_t(y) * 4, std::uint32_t(x + rect) * 4,
                              std::uint32_t(y + rect) * 4, 0, 0, 0, 1 << 9, 1 << 9));
        }
    }
    s.add({fullSync(), endList()});
    Frame f;
    f.bytes = std::uint32_t(s.cmds.size() * 8);
    f.list = s.allocate(f.bytes);
    for (std::size_t i = 0; i < s.cmds.size(); ++i) {
        s.u32(f.list + std::uint32_t(i) * 8, s.cmds[i].w0);
        s.u32(f.list + std::uint32_t(i) * 8 + 4, s.cmds[i].w1);
    }
    return f;
}

// The application showing the first framebuffer of the frame's two.
struct Rig : BenchWindow {
    Frame frame;

    bool open(int width, int height, std::uint32_t draws, bool renderToRAM, std::int32_t quad = 40) {
        for (std::uint32_t a = UcodeText; a < UcodeData + UcodeSize; ++a) ram[a ^ 3u] = std::uint8_t(a * 151u + 3u);
        registerBenchMicrocode(ram, UcodeText, UcodeData, UcodeSize, "F3DEX2.fifo 2.08");
        frame = writeFrame(ram, draws, 0, quad);
        if (!BenchWindow::open("pixel frame bench", width, height, [&](QX64::Application& a) {
                a.emulatorConfig.framebuffer.renderToRAM = renderToRAM;
            }))
            return false;
        vi[0] = 2;  // NTSC 320 x 240, 16-bit
        showNTSC(FrameA + Width * 2, Width);  // the origin is the image's second line, as the game sets it
        return true;
    }
    void send() { sendList(frame.list, UcodeText, UcodeData); }
    // One whole frame: interpreted, rendered and presented.
    double interpretSeconds = 0.0, presentWaitSeconds = 0.0;
    void present() {
        const auto t0 = std::chrono::steady_clock::now();
        send();
        const auto t1 = std::chrono::steady_clock::now();
        vi[3] ^= 1;  // a VI change, so that every screen update presents
        app->updateScreen();
        app->presentQueue->waitForPresentId(app->lastPresentId);
        const auto t2 = std::chrono::steady_clock::now();
        interpretSeconds += std::chrono::duration<double>(t1 - t0).count();
        presentWaitSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // Frames until the timed ones are settled: the ubershader pipelines exist, the targets are
    // made and the shaders the frame asked for are built (a build left running would be timed).
    void settle() {
        if (QX64::UbershaderSet* ubershaders = app->rasterShaderCache->getUbershaderSet()) ubershaders->waitForPipelines();
        for (int i = 0; i < 3; ++i) present();
        for (int i = 0; i < 6000 && app->rasterShaderCache->shadersLeft() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; i < 3; ++i) present();
    }
};

// CPU seconds of every thread of the process so far.
double processCPUSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double g_emptyFrameSeconds = 0.0;
std::map<int, double> g_emptyRate;  // frames per second of the empty frame, by window width

// Interpretation (with the flush, render-to-RAM off) and the upload of the workload's streams.
void BM_InterpretAndUpload(benchmark::State& state) {
    const auto draws = std::uint32_t(state.range(0));
    Rig rig;
    if (!rig.open(320, 240, draws, false)) {
        state.SkipWithError((rig.failure + " (run under xvfb-run with lavapipe)").c_str());
        return;
    }
    auto* workload = dynamic_cast<QX64::Workload*>(rig.app->state->workload.get());
    if (workload == nullptr) {
        state.SkipWithError("the State holds no framebuffer-pair workload");
        return;
    }
    QX64::BufferUploader uploader(rig.app->device.get());
    std::uint32_t drawCalls = 0, pairs = 0;
    // The first flush waits for the ubershader pipelines, which are not the frame's work.
    if (QX64::UbershaderSet* ubershaders = rig.app->rasterShaderCache->getUbershaderSet()) ubershaders->waitForPipelines();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        workload->begin(rig.ram.data());
        rig.app->state->rsp->reset();
        rig.app->interpreter->loadUCodeGBI(UcodeText, UcodeData, true);
        rig.app->interpreter->processDisplayLists(rig.frame.list,
                                                  reinterpret_cast<QX64::DisplayList*>(rig.ram.data() + rig.frame.list));
        drawCalls = workload->drawCallCount();
        pairs = workload->framebufferPairCount();
        workload->drawData_.recordCounts();
        workload->drawData_.uploadStreams(rig.app->workloadGraphicsWorker.get(), &uploader);
        uploader.wait();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perFrame = state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
    state.counters["draw_calls"] = drawCalls;
    state.counters["framebuffers"] = pairs;
    if (draws == 0) {
        g_emptyFrameSeconds = perFrame;
    } else {
        if (drawCalls > 0) state.counters["us_per_draw"] = perFrame * 1e6 / drawCalls;
        if (g_emptyFrameSeconds > 0) state.counters["over_empty"] = perFrame / g_emptyFrameSeconds;
    }
}

// Frames interpreted, rendered into console RAM, rendered by the workload thread and presented.
void frameRate(benchmark::State& state, std::int32_t quad) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const auto draws = std::uint32_t(state.range(2));
    Rig rig;
    if (!rig.open(width, height, draws, true, quad)) {
        state.SkipWithError((rig.failure + " (run under xvfb-run with lavapipe)").c_str());
        return;
    }
    rig.settle();
    rig.interpretSeconds = rig.presentWaitSeconds = 0.0;
    const double cpuStart = processCPUSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) rig.present();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0) {
        const double n = double(state.iterations());
        state.counters["process_cpu_ms"] = (processCPUSeconds() - cpuStart) * 1e3 / n;
        state.counters["interpret_ms"] = rig.interpretSeconds * 1e3 / n;
        state.counters["present_wait_ms"] = rig.presentWaitSeconds * 1e3 / n;
    }
    const double rate = seconds > 0 ? double(state.iterations()) / seconds : 0.0;
    state.SetItemsProcessed(state.iterations());  // items_per_second: frames per second
    state.counters["fps"] = rate;
    if (draws == 0) {
        g_emptyRate[width] = rate;
    } else if (const auto empty = g_emptyRate.find(width); empty != g_emptyRate.end() && empty->second > 0) {
        state.counters["over_empty"] = rate / empty->second;
        if (rate > 0) state.counters["time_over_empty"] = empty->second / rate;
    }
}

void BM_FrameRate(benchmark::State& state) { frameRate(state, 40); }
void BM_FrameRateOfDots(benchmark::State& state) { frameRate(state, 2); }

double g_ubershaderFrameSeconds = 0.0;

// The frame rendered into console RAM with the ubershaders only, or with the specialised shaders
// once the cache holds them all.
void BM_RenderToRAMByPipeline(benchmark::State& state) {
    const bool settled = state.range(0) != 0;
    Rig rig;
    if (!rig.open(320, 240, 300, true)) {
        state.SkipWithError((rig.failure + " (run under xvfb-run with lavapipe)").c_str());
        return;
    }
    QX64::Application& app = *rig.app;
    QX64::RasterShaderCache& cache = *app.rasterShaderCache;
    const auto frame = [&] {
        rig.send();
        app.workloadQueue->waitForWorkloadId(app.lastWorkloadId);
    };
    app.workloadQueue->ubershadersOnly = settled ? 0 : 1;
    frame();
    if (settled) {
        // Until every description the frame submitted is built (none fails on lavapipe).
        while (cache.shadersLeft() != 0) std::this_thread::yield();
        frame();
        if (cache.failedCount() != 0) {
            state.SkipWithError("a specialised shader of the frame failed to build");
            return;
        }
    }
    const double cpuStart = processCPUSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        state.counters["process_cpu_ms"] = (processCPUSeconds() - cpuStart) * 1e3 / double(state.iterations());
    const double perFrame = state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;

    // The last frame's draws by the pipeline each went through.
    std::uint32_t ubershader = 0, specialised = 0;
    QX64::UbershaderSet* set = cache.getUbershaderSet();
    for (const QX64::FramebufferRenderer::Instance& instance : app.state->framebufferSync->renderer.instances) {
        using R = QX64::FramebufferRenderer;
        if (instance.type != R::IndexedTriangles && instance.type != R::Triangles && instance.type != R::Rectangle) continue;
        bool uber = false;
        for (std::uint32_t i = 0; i < 8; ++i) uber = uber || instance.pipeline == set->getPipeline(i & 1, i & 2, i & 4);
        ++(uber ? ubershader : specialised);
    }
    state.counters["ubershader_draws"] = ubershader;
    state.counters["specialised_draws"] = specialised;
    state.counters["shaders"] = cache.shaderCount();
    if (!settled) {
        g_ubershaderFrameSeconds = perFrame;
    } else if (g_ubershaderFrameSeconds > 0) {
        state.counters["over_ubershaders"] = perFrame / g_ubershaderFrameSeconds;
    }
}

BENCHMARK(BM_InterpretAndUpload)->Arg(0)->Arg(300)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_FrameRate)
    ->Args({320, 240, 0})
    ->Args({320, 240, 300})
    ->Args({1280, 960, 0})
    ->Args({1280, 960, 300})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(BM_FrameRateOfDots)->Args({320, 240, 300})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_RenderToRAMByPipeline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
