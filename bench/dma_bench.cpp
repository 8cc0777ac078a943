// Cartridge reads are the bulk of the game's loading: the cost of one do_dma read by size.
#include <benchmark/benchmark.h>

#include <vector>

#include "tarvo/dma.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"

namespace {

struct Ram {
    std::uint8_t* base;
    Ram() {
        base = static_cast<std::uint8_t*>(tarvo::platform::reserve_address_space(tarvo::rdram_reserved_size));
        tarvo::platform::commit_memory(base, tarvo::rdram_committed_size);
    }
    ~Ram() { tarvo::platform::release_address_space(base, tarvo::rdram_reserved_size); }
};

void ignore_completion(std::uint32_t, std::uint32_t) {}

void BM_CartridgeRead(benchmark::State& state) {
    static Ram ram;
    std::vector<std::uint8_t> rom(8 << 20);
    for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i * 13);
    tarvo::set_rom_contents(std::move(rom));
    tarvo::set_dma_completion_poster(ignore_completion);
    const auto size = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        tarvo::do_dma(ram.base, 0x80200000u, 0x80100000u, tarvo::pi_cart_base + 0x1000, size, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_CartridgeRead)->Arg(64)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
