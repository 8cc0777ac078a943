// varne benchmarks: sub-allocation of the memory allocator and steady-state command recording.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "varne/vulkan/vulkan_backend.hpp"

namespace {

void BM_FreeListAllocateFree(benchmark::State &state) {
    varne::vkmem::FreeListBlock block(64ull << 20);
    std::mt19937 rng(1);
    std::vector<std::pair<uint64_t, uint64_t>> live;
    live.reserve(4096);
    for (int i = 0; i < 2048; ++i) {
        uint64_t off;
        const uint64_t size = 256 + rng() % 65536;
        if (block.allocate(size, 256, off)) live.emplace_back(off, size);
    }
    size_t cursor = 0;
    for (auto _ : state) {
        auto &slot = live[cursor % live.size()];
        block.free(slot.first, slot.second);
        const uint64_t size = 256 + rng() % 65536;
        uint64_t off = 0;
        if (block.allocate(size, 256, off)) slot = {off, size};
        else slot = {0, 0};
        ++cursor;
    }
}
BENCHMARK(BM_FreeListAllocateFree);

void BM_LinearRingUploads(benchmark::State &state) {
    varne::vkmem::LinearRingBlock ring(16ull << 20);
    std::vector<uint64_t> inFlight;
    inFlight.reserve(64);
    for (auto _ : state) {
        uint64_t off;
        if (!ring.allocate(64 * 1024, 256, off)) {
            for (uint64_t o : inFlight) ring.free(o);  // a frame's uploads retire together
            inFlight.clear();
            ring.allocate(64 * 1024, 256, off);
        }
        inFlight.push_back(off);
    }
}
BENCHMARK(BM_LinearRingUploads);

// Recording a frame's worth of barriers, clears and draws into one list (no submission).
void BM_RecordBarriersAndClears(benchmark::State &state) {
    auto iface = varne::createVulkanInterface();
    if (!iface) {
        state.SkipWithError("no Vulkan interface");
        return;
    }
    auto device = iface->createDevice();
    if (!device) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    auto queue = device->createCommandQueue(varne::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    auto texture = device->createTexture(
        varne::RenderTextureDesc::ColorTarget(256, 256, varne::RenderFormat::R8G8B8A8_UNORM));
    const varne::RenderTexture *attachments[] = {texture.get()};
    varne::RenderFramebufferDesc fbDesc;
    fbDesc.colorAttachments = attachments;
    fbDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(fbDesc);
    for (auto _ : state) {
        list->begin();
        for (int i = 0; i < 64; ++i) {
            varne::RenderTextureBarrier toColor{texture.get(), varne::RenderTextureLayout::COLOR_WRITE};
            list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
            list->setFramebuffer(framebuffer.get());
            const varne::RenderRect rect{0, 0, 64, 64};
            list->clearColor(0, varne::RenderColor{1, 0, 0, 1}, &rect, 1);
            list->setScissors(&rect, 1);
        }
        list->end();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_RecordBarriersAndClears);

}  // namespace

BENCHMARK_MAIN();
