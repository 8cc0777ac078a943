// Cartridge reads are the bulk of the game's loading: the cost of one do_dma read by size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tarvo/dma.hpp"
#include "tarvo/lane_copy.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"

namespace {

// Reserves the whole address range first and commits only the first rdram_committed_size bytes of
// it; the destructor gives back the full reservation.
struct Ram {
    std::uint8_t* base;
    Ram() {
        base = static_cast<std::uint8_t*>(tarvo::platform::reserve_address_space(tarvo::rdram_reserved_size));
        tarvo::platform::commit_memory(base, tarvo::rdram_committed_size);
    }
    ~Ram() { tarvo::platform::release_address_space(base, tarvo::rdram_reserved_size); }
};

// Stands in as the completion poster, so the timed reads spend nothing on delivering a completion.
void ignore_completion(std::uint32_t, std::uint32_t) {}

const std::vector<std::uint8_t>& rom_image() {
    static const std::vector<std::uint8_t> rom = [] {
        std::vector<std::uint8_t> r(8 << 20);
        // The product is cut to a byte, so index 20 holds 260 - 256 = 4; as 13 is odd, the pattern
        // repeats only after 256 bytes.
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i * 13);
        return r;
    }();
    return rom;
}

void BM_CartridgeRead(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the mapping is then made once, outside the timed loop.
    static Ram ram;
    tarvo::set_rom_contents(rom_image());
    tarvo::set_dma_completion_poster(ignore_completion);
    const auto size = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        tarvo::do_dma(ram.base, 0x80200000u, 0x80100000u, tarvo::pi_cart_base + 0x1000, size, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

// Reference: a plain copy of the same bytes between the same places.
void BM_ReferenceMemcpy(benchmark::State& state) {
    static Ram ram;
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::uint8_t* src = rom_image().data() + 0x1000;
    for (auto _ : state) {
        // Offset 0x100000 is the address 0x80100000 of the other benchmarks less 0x80000000.
        std::memcpy(ram.base + 0x100000, src, size);
        // Makes the compiler treat the copied bytes as observed, so it can't drop the repeated
        // memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// Each lane-copy kind on its own, without the request's checks.
void BM_LaneCopyKind(benchmark::State& state) {
    static Ram ram;
    const auto kinds = tarvo::supported_lane_copy_kinds();
    const auto index = static_cast<std::size_t>(state.range(1));
    // Must come before kinds[index] is used: the registration asks for indices 0 to 2 however many
    // kinds this CPU supports.
    if (index >= kinds.size()) {
        state.SkipWithError("kind not supported on this CPU");
        return;
    }
    state.SetLabel(tarvo::lane_copy_kind_name(kinds[index]));
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::uint8_t* src = rom_image().data() + 0x1000;
    for (auto _ : state) {
        tarvo::copy_to_lanes_with(kinds[index], ram.base, 0x80100000u, src, size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

BENCHMARK(BM_CartridgeRead)->Arg(64)->Arg(4096)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_ReferenceMemcpy)->Arg(64)->Arg(4096)->Arg(64 << 10)->Arg(1 << 20);
// Nine runs: each of three sizes, read as range(0), with each kind index, read as range(1).
BENCHMARK(BM_LaneCopyKind)->ArgsProduct({{64, 4096, 1 << 20}, {0, 1, 2}});

}  // namespace

BENCHMARK_MAIN();
