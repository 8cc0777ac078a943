// The runtime heap's operations: constant time whatever the heap's state.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "tarvo/heap.hpp"

namespace {

constexpr std::uint32_t kArena = 64u << 20;

struct Arena {
    Arena() : mem(std::aligned_alloc(16, kArena)), heap(tarvo::heap_init(mem, kArena)) {}
    ~Arena() { std::free(mem); }
    void* mem;
    tarvo::HeapInstance* heap;
};

// One allocation and its release on an otherwise empty heap.
void BM_AllocFreePair(benchmark::State& state) {
    Arena a;
    const auto size = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        void* p = tarvo::heap_alloc(a.heap, size);
        benchmark::DoNotOptimize(p);
        tarvo::heap_free(a.heap, p);
    }
}
BENCHMARK(BM_AllocFreePair)->Arg(16)->Arg(1000)->Arg(1 << 20);

// Reference: the C library's allocator for the same pair.
void BM_ReferenceMallocFreePair(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_ReferenceMallocFreePair)->Arg(16)->Arg(1000)->Arg(1 << 20);

// Allocations and frees in random order over a fragmented heap of `live` blocks.
void BM_FragmentedChurn(benchmark::State& state) {
    Arena a;
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uint32_t> sizes(1, 4096);
    std::vector<void*> live(static_cast<std::size_t>(state.range(0)));
    for (void*& p : live) p = tarvo::heap_alloc(a.heap, sizes(rng));
    std::uniform_int_distribution<std::size_t> pick(0, live.size() - 1);
    for (auto _ : state) {
        void*& slot = live[pick(rng)];
        tarvo::heap_free(a.heap, slot);
        slot = tarvo::heap_alloc(a.heap, sizes(rng));
        benchmark::DoNotOptimize(slot);
    }
}
BENCHMARK(BM_FragmentedChurn)->Arg(100)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
