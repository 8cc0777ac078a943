// Function lookup and console-memory accessors.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvoed/tables.hpp"

namespace {

struct Tables {
    std::vector<std::uint32_t> addresses;
    Tables() {
        tarvoed::register_code_tables();
        tarvo::overlays::prepare_sections();
        // Arguments read as ROM offset, console address and size. The first load puts ROM 0x1DDF0
        // at 0x80000400 + (0x1DDF0 - 0x1000) = 0x8001D1F0, exactly where the unload below starts.
        // The unloaded 0xAE210 bytes equal the two later sizes, 0xA2D20 + 0xB4F0, so those two
        // pieces are dropped there and loaded again at other addresses. The unload has to come
        // before the reloads.
        tarvo::overlays::load_overlay_section(0x1000, 0x80000400, 0x100000);
        tarvo::overlays::unload_overlay_range(0x8001D1F0, 0xAE210);
        tarvo::overlays::load_overlay_section(0x1DDF0, 0x80026D80, 0xA2D20);
        tarvo::overlays::load_overlay_section(0xC0B10, 0x800F2900, 0xB4F0);
        for (const auto& n : tarvoed::function_names()) addresses.push_back(n.vram);
        // The fixed seed gives the same scattered order on every run, keeping results comparable.
        std::shuffle(addresses.begin(), addresses.end(), std::mt19937(1));
    }
};
Tables& tables() {
    // Built on the first call and shared afterwards, so the sections are registered and loaded
    // once per process.
    static Tables t;
    return t;
}

void BM_FindFunctionAtVramHit(benchmark::State& state) {
    const auto& addrs = tables().addresses;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarvo::find_function_at_vram(addrs[i]));
        // Wrapping by comparison keeps a division out of the timed loop.
        if (++i == addrs.size()) i = 0;
    }
}
BENCHMARK(BM_FindFunctionAtVramHit);

// Reference: the same functions in a dense array, read by index in a shuffled order.
void BM_ReferenceDenseArray(benchmark::State& state) {
    const auto& addrs = tables().addresses;
    std::vector<tarvo::TranslatedFunc> dense;
    std::vector<std::uint32_t> order;
    for (std::uint32_t a : addrs) {
        // Taken before the push, the size is the index of the entry about to be added.
        order.push_back(static_cast<std::uint32_t>(dense.size()));
        dense.push_back(tarvo::find_function_at_vram(a));
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(2));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dense[order[i]]);
        if (++i == order.size()) i = 0;
    }
}
BENCHMARK(BM_ReferenceDenseArray);

struct Ram {
    std::uint8_t* base;
    Ram() {
        base = static_cast<std::uint8_t*>(tarvo::platform::reserve_address_space(tarvo::rdram_reserved_size));
        // Only the committed part of the reserved range may be touched.
        tarvo::platform::commit_memory(base, tarvo::rdram_committed_size);
    }
};
Ram& ram() {
    static Ram r;
    return r;
}

void BM_KitLoadWordSequential(benchmark::State& state) {
    std::uint8_t* rdram = ram().base;
    for (auto _ : state) {
        std::uint32_t sum = 0;
        // 0x10000 bytes in steps of 4 make 0x4000 loads, the item count below; change both
        // together.
        for (std::uint32_t a = 0x80100000u; a < 0x80110000u; a += 4) sum += tarvo::kit::load_u32(rdram, a);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 0x4000);
}
BENCHMARK(BM_KitLoadWordSequential);

void BM_KitLoadByteSequential(benchmark::State& state) {
    std::uint8_t* rdram = ram().base;
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::uint32_t a = 0x80100000u; a < 0x80110000u; ++a) sum += tarvo::kit::load_u8(rdram, a);
        // Using the sum keeps the loads from being optimised away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 0x10000);
}
BENCHMARK(BM_KitLoadByteSequential);

}  // namespace

BENCHMARK_MAIN();
