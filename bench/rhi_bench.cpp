// varne benchmarks: sub-allocation of the memory allocator and steady-state command recording.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "varne/block_allocator.hpp"
#include "varne/vulkan/vulkan_backend.hpp"

namespace {

// Reference: best fit over an ordered map by offset and a multimap by size, four tree nodes
// per allocate/free pair.
class TreeBestFit {
public:
    explicit TreeBestFit(uint64_t capacity) { insert(0, capacity); }
    bool allocate(uint64_t size, uint64_t alignment, uint64_t &offset) {
        for (auto s = bySize_.lower_bound(size); s != bySize_.end(); ++s) {
            const uint64_t o = s->second, n = s->first;
            const uint64_t aligned = varne::alignUp(o, alignment);
            if (aligned + size > o + n) continue;
            erase(byOffset_.find(o));
            if (aligned > o) insert(o, aligned - o);
            if (aligned + size < o + n) insert(aligned + size, o + n - aligned - size);
            offset = aligned;
            return true;
        }
        return false;
    }
    void free(uint64_t offset, uint64_t size) {
        uint64_t start = offset, end = offset + size;
        auto next = byOffset_.lower_bound(offset);
        if (next != byOffset_.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second == start) {
                start = prev->first;
                erase(prev);
            }
        }
        next = byOffset_.lower_bound(end);
        if (next != byOffset_.end() && next->first == end) {
            end += next->second;
            erase(next);
        }
        insert(start, end - start);
    }

private:
    void insert(uint64_t o, uint64_t n) {
        byOffset_.emplace(o, n);
        bySize_.emplace(n, o);
    }
    void erase(std::map<uint64_t, uint64_t>::iterator it) {
        auto [lo, hi] = bySize_.equal_range(it->second);
        for (auto s = lo; s != hi; ++s)
            if (s->second == it->first) {
                bySize_.erase(s);
                break;
            }
        byOffset_.erase(it);
    }
    std::map<uint64_t, uint64_t> byOffset_;
    std::multimap<uint64_t, uint64_t> bySize_;
};

// Share of allocations refused over a fixed sequence of 200000 free/allocate pairs with 2048
// allocations live in a 64 MiB block that they nearly fill (the same sequence for every kind).
template <class Block>
double refusedShare() {
    Block block(64ull << 20);
    std::mt19937 rng(2);
    std::vector<std::pair<uint64_t, uint64_t>> live(2048, {0, 0});
    int64_t refused = 0;
    constexpr int pairs = 200000;
    for (int i = 0; i < 2048 + pairs; ++i) {
        auto &slot = live[static_cast<size_t>(i) % live.size()];
        if (slot.second != 0) block.free(slot.first, slot.second);
        const uint64_t size = 256 + rng() % 65536;
        uint64_t off = 0;
        if (block.allocate(size, 256, off)) slot = {off, size};
        else slot = {0, 0}, refused += i >= 2048;
    }
    return static_cast<double>(refused) / pairs;
}

// One free and one allocation per iteration with 2048 allocations live in a 64 MiB block that
// they nearly fill; "refused" is the share refused over the fixed sequence above.
template <class Block>
void freeListPairs(benchmark::State &state) {
    Block block(64ull << 20);
    std::mt19937 rng(1);
    std::vector<std::pair<uint64_t, uint64_t>> live;
    live.reserve(4096);
    for (int i = 0; i < 2048; ++i) {
        uint64_t off;
        const uint64_t size = 256 + rng() % 65536;
        if (block.allocate(size, 256, off)) live.emplace_back(off, size);
        else live.emplace_back(0, 0);
    }
    size_t cursor = 0;
    for (auto _ : state) {
        auto &slot = live[cursor % live.size()];
        if (slot.second != 0) block.free(slot.first, slot.second);
        const uint64_t size = 256 + rng() % 65536;
        uint64_t off = 0;
        if (block.allocate(size, 256, off)) slot = {off, size};
        else slot = {0, 0};
        ++cursor;
    }
    static const double refused = refusedShare<Block>();
    state.counters["refused"] = benchmark::Counter(refused);
}

void BM_FreeListAllocateFree(benchmark::State &state) { freeListPairs<varne::FreeListBlock>(state); }
BENCHMARK(BM_FreeListAllocateFree);
void BM_ReferenceTreeBestFit(benchmark::State &state) { freeListPairs<TreeBestFit>(state); }
BENCHMARK(BM_ReferenceTreeBestFit);

// Reference: the C library's allocator on the same sizes and live count.
void BM_ReferenceMallocFree(benchmark::State &state) {
    std::mt19937 rng(1);
    std::vector<void *> live(2048);
    for (auto &p : live) p = std::malloc(256 + rng() % 65536);
    size_t cursor = 0;
    for (auto _ : state) {
        void *&slot = live[cursor++ % live.size()];
        std::free(slot);
        slot = std::malloc(256 + rng() % 65536);
        benchmark::DoNotOptimize(slot);
    }
    for (void *p : live) std::free(p);
}
BENCHMARK(BM_ReferenceMallocFree);

void BM_LinearRingUploads(benchmark::State &state) {
    varne::LinearRingBlock ring(16ull << 20);
    std::vector<uint64_t> inFlight;
    inFlight.reserve(64);
    for (auto _ : state) {
        uint64_t off = 0;
        if (!ring.allocate(64 * 1024, 256, off)) {
            for (uint64_t o : inFlight) ring.free(o);  // a frame's uploads retire together
            inFlight.clear();
            ring.allocate(64 * 1024, 256, off);
        }
        inFlight.push_back(off);
    }
}
BENCHMARK(BM_LinearRingUploads);

// 4096 allocations in flight freed newest first, then in order; a plain ring with a counter is
// the reference.
void BM_LinearRingOutOfOrder(benchmark::State &state) {
    varne::LinearRingBlock ring(64ull << 20);
    std::vector<uint64_t> inFlight(4096);
    for (auto _ : state) {
        for (uint64_t &o : inFlight) ring.allocate(1024, 256, o);
        for (size_t i = inFlight.size(); i-- > 0;) ring.free(inFlight[i]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inFlight.size()));
}
BENCHMARK(BM_LinearRingOutOfOrder);

void BM_LinearRingInOrder(benchmark::State &state) {
    varne::LinearRingBlock ring(64ull << 20);
    std::vector<uint64_t> inFlight(4096);
    for (auto _ : state) {
        for (uint64_t &o : inFlight) ring.allocate(1024, 256, o);
        for (uint64_t o : inFlight) ring.free(o);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inFlight.size()));
}
BENCHMARK(BM_LinearRingInOrder);

// Reference: a plain ring of in-order frees, which keeps no record of its allocations (the caller
// passes each one's size back, and it cannot free out of order). Live bytes are [head, tail).
struct PlainRing {
    uint64_t capacity, head = 0, tail = 0, live = 0;
    bool allocate(uint64_t size, uint64_t alignment, uint64_t &offset) {
        uint64_t o = 0;
        if (live != 0) {
            o = varne::alignUp(tail, alignment);
            if (tail > head) {
                if (o + size > capacity) {
                    if (size > head) return false;
                    o = 0;
                }
            } else if (o + size > head) {
                return false;
            }
        } else {
            head = 0;
        }
        offset = o;
        tail = o + size;
        ++live;
        return true;
    }
    void free(uint64_t offset, uint64_t size) {
        head = offset + size;
        --live;
    }
};

void BM_ReferencePlainRing(benchmark::State &state) {
    PlainRing ring{64ull << 20};
    std::vector<uint64_t> inFlight(4096);
    for (auto _ : state) {
        for (uint64_t &o : inFlight) ring.allocate(1024, 256, o);
        for (uint64_t o : inFlight) {
            ring.free(o, 1024);
            benchmark::DoNotOptimize(ring);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inFlight.size()));
}
BENCHMARK(BM_ReferencePlainRing);

// Reference for the upload pattern: the plain ring in the same loop.
void BM_ReferencePlainRingUploads(benchmark::State &state) {
    PlainRing ring{16ull << 20};
    std::vector<uint64_t> inFlight;
    inFlight.reserve(64);
    for (auto _ : state) {
        uint64_t off = 0;
        if (!ring.allocate(64 * 1024, 256, off)) {
            for (uint64_t o : inFlight) {
                ring.free(o, 64 * 1024);
                benchmark::DoNotOptimize(ring);
            }
            inFlight.clear();
            ring.allocate(64 * 1024, 256, off);
        }
        inFlight.push_back(off);
        benchmark::DoNotOptimize(ring);
    }
}
BENCHMARK(BM_ReferencePlainRingUploads);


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
