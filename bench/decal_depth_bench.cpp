// Decals that read depth, in one framebuffer pass on lavapipe: 64 cells of a 320 x 240 image
// drawn at twice its size (640 x 480) with 4 samples per pixel, each cell a rectangle that writes
// depth and then a small decal rectangle on it.
// - BM_DecalFrame/0: the decals drawn without the depth rule (no depth compare), the reference;
// - BM_DecalFrame/1: the decals compare with the depth the rectangle under them wrote, so each
//   reads depth as the draws before it left it.
// A frame is the whole of what the workload thread does for the pass: the instances built, the
// frame's buffers uploaded, the pass recorded, executed and waited for. "over_reference" is the
// decal frame's time over the reference's in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "qx64/gpu/framebuffer_renderer.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/workload.hpp"
#include "varne/vulkan/vulkan_backend.hpp"

namespace {

using QX64::DrawCall;
using QX64::FixedPointRect;
using QX64::FramebufferRenderer;
using QX64::Projection;
using QX64::RenderTarget;
using QX64::RenderTargetKey;
using QX64::Workload;

constexpr std::uint32_t Width = 320, Height = 240, Scale = 2, Samples = 4;
constexpr std::uint32_t ColorAddress = 0x80000, DepthAddress = 0xA0000;
constexpr std::uint64_t ZCompare = 0x10, ZUpdate = 0x20, ZModeDecal = 3u << 10;

FixedPointRect pixels(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return FixedPointRect(l * 4, t * 4, r * 4, b * 4);
}

// The GPU side of one frame: device, worker, shaders at 4 samples, the two targets.
struct DecalBench {
    std::unique_ptr<varne::RenderInterface> renderInterface;
    std::unique_ptr<varne::RenderDevice> device;
    std::unique_ptr<QX64::RenderWorker> worker;
    std::unique_ptr<QX64::ShaderLibrary> library;
    std::unique_ptr<QX64::RasterShaderCache> cache;
    std::unique_ptr<RenderTarget> color, depth;
    std::unique_ptr<QX64::RenderTargetBindingCache> bindings;
    QX64::RenderTargetBinding *binding = nullptr;
    std::unique_ptr<FramebufferRenderer> renderer;
    varne::RenderMultisampling multisampling;

    bool make() {
        renderInterface = varne::createVulkanInterface();
        if (renderInterface == nullptr) return false;
        device = renderInterface->createDevice();
        if (device == nullptr) return false;
        worker = std::make_unique<QX64::RenderWorker>(device.get(), "Decal Bench",
                                                      varne::RenderCommandListType::DIRECT);
        // 4 samples whatever the device says of programmable positions (the samples' own places).
        multisampling.sampleCount = Samples;
        library = std::make_unique<QX64::ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
        cache = std::make_unique<QX64::RasterShaderCache>();
        cache->setup(1, 2);
        cache->setupUbershaders(device.get(), varne::RenderShaderFormat::SPIRV, library.get(), multisampling);
        cache->getUbershaderSet()->waitForPipelines();
        color = std::make_unique<RenderTarget>(ColorAddress, RenderTarget::ColorUsage, multisampling, false);
        depth = std::make_unique<RenderTarget>(DepthAddress, RenderTarget::DepthUsage, multisampling, false);
        color->resolutionScale = {float(Scale), float(Scale)};
        depth->resolutionScale = color->resolutionScale;
        color->resize(worker.get(), Width * Scale, Height * Scale);
        depth->resize(worker.get(), Width * Scale, Height * Scale);
        bindings = std::make_unique<QX64::RenderTargetBindingCache>(device.get());
        binding = &bindings->get({RenderTargetKey(ColorAddress, Width, 2, RenderTarget::ColorUsage),
                                  RenderTargetKey(DepthAddress, Width, 2, RenderTarget::DepthUsage), 0},
                                 color.get(), depth.get());
        renderer = std::make_unique<FramebufferRenderer>(library.get());
        return true;
    }
    ~DecalBench() {
        renderer.reset();
        bindings.reset();
        color.reset();
        depth.reset();
        cache.reset();
        library.reset();
        worker.reset();
        device.reset();
        renderInterface.reset();
    }

    // 8 x 8 cells of 40 x 30 pixels: a rectangle over the cell's inner 32 x 22 that compares and
    // writes depth, then a 12 x 8 decal at its centre.
    static void writeFrame(Workload &w, bool decalsCompare) {
        w.addFramebufferPair(ColorAddress, 0, 2, Width, DepthAddress);
        QX64::FramebufferPair &pair = w.currentFramebufferPair();
        pair.addProjection(0, Projection::Rectangles);
        pair.drawRect = pixels(0, 0, Width, Height);
        const auto add = [&](const FixedPointRect &rect, std::uint64_t otherMode) {
            DrawCall dc;
            dc.rect = rect;
            dc.scissorRect = pixels(0, 0, Width, Height);
            dc.otherMode = otherMode;
            dc.triangleCount = 2;
            w.addDrawCall(dc);
            for (int v = 0; v < 6; ++v) {
                const float x = (v == 1 || v == 3 || v == 4) ? 1.0f : -1.0f, y = (v < 2 || v == 4) ? 1.0f : -1.0f;
                w.drawData_.rdpPositions.insert(w.drawData_.rdpPositions.end(), {x, y, 0.5f, 1.0f});
                w.drawData_.rdpTexcoords.insert(w.drawData_.rdpTexcoords.end(), {0.0f, 0.0f});
                w.drawData_.rdpColors.insert(w.drawData_.rdpColors.end(), {1.0f, 0.5f, 0.0f, 1.0f});
            }
        };
        for (std::int32_t cy = 0; cy < 8; ++cy) {
            for (std::int32_t cx = 0; cx < 8; ++cx) {
                const std::int32_t x = cx * 40, y = cy * 30;
                add(pixels(x + 4, y + 4, x + 36, y + 26), ZCompare | ZUpdate);
                add(pixels(x + 14, y + 11, x + 26, y + 19), decalsCompare ? (ZModeDecal | ZCompare) : ZModeDecal);
            }
        }
    }

    void renderFrame(const Workload &w) {
        renderer->resetFramebuffers(device.get(), false, 0.0f, multisampling);
        FramebufferRenderer::PassParameters p;
        p.device = device.get();
        p.binding = binding;
        p.workload = &w;
        p.nativeWidth = Width;
        p.scaledSize[0] = Width * Scale;
        p.scaledSize[1] = Height * Scale;
        p.resolutionScale[0] = p.resolutionScale[1] = float(Scale);
        p.rasterShaderCache = cache.get();
        p.ubershadersOnly = true;
        renderer->addFramebuffer(p);
        QX64::RenderWorkerExecution execution(worker.get());
        renderer->upload(worker.get(), w);
        renderer->recordUploadCommands(worker.get(), {}, {}, nullptr);
        renderer->recordFramebuffer(worker->commandList.get(), 0);
        renderer->waitForUploaders();
    }
};

double g_referenceSeconds = 0.0;

void BM_DecalFrame(benchmark::State &state) {
    const bool decalsCompare = state.range(0) != 0;
    DecalBench bench;
    if (!bench.make()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Workload w;
    DecalBench::writeFrame(w, decalsCompare);
    bench.renderFrame(w);  // buffers and copies made once before the timing
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.renderFrame(w);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perFrame = state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
    state.counters["frame_ms"] = perFrame * 1e3;
    if (!decalsCompare) {
        g_referenceSeconds = perFrame;
    } else if (g_referenceSeconds > 0.0) {
        state.counters["over_reference"] = perFrame / g_referenceSeconds;
    }
}
BENCHMARK(BM_DecalFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
