#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "qx64/interpreter/rdp.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/textures/tmem_hash.hpp"

namespace {

std::array<std::uint8_t, 4096> randomTMEM() {
    std::array<std::uint8_t, 4096> t;
    std::mt19937 rng(11);
    for (auto& b : t) b = static_cast<std::uint8_t>(rng());
    return t;
}

// Reference: one XXH3 pass over the bytes a texture hash reads at most.
void BM_XXH3OfWholeTMEM(benchmark::State& state) {
    const auto tmem = randomTMEM();
    for (auto _ : state) benchmark::DoNotOptimize(XXH3_64bits(tmem.data(), tmem.size()));
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_XXH3OfWholeTMEM);

// A 64 x 32 CI8 texture (2048 texel bytes) with its used palette entries, at the current version.
void BM_HashTMEMCI8(benchmark::State& state) {
    const auto tmem = randomTMEM();
    QX64::RDP::Tile tile;
    tile.siz = 1;
    tile.fmt = 2;
    tile.line = 8;
    for (auto _ : state) benchmark::DoNotOptimize(QX64::hashTMEM(tmem.data(), tile, 64, 32, 0x8000, 5));
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_HashTMEMCI8);

// A 32 x 64 RGBA16 texture whose TMEM line leaves spare bytes: 64 row ranges, odd ones swapped.
void BM_HashTMEMRowByRow(benchmark::State& state) {
    const auto tmem = randomTMEM();
    QX64::RDP::Tile tile;
    tile.siz = 2;
    tile.line = 9;
    for (auto _ : state) benchmark::DoNotOptimize(QX64::hashTMEM(tmem.data(), tile, 32, 64, 0, 5));
    state.SetBytesProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_HashTMEMRowByRow);

// A load tile filling all of TMEM (64 rows of 64 bytes) replayed from console RAM.
void BM_ReplayFullTMEMLoadTile(benchmark::State& state) {
    std::vector<std::uint8_t> ram(1 << 20);
    std::mt19937 rng(5);
    for (auto& b : ram) b = static_cast<std::uint8_t>(rng());
    QX64::State s(ram.data(), ram.size(), nullptr, nullptr);
    QX64::RDP& rdp = *s.rdp;
    rdp.setTextureImage(0, 2, 32, 0x10000);
    rdp.setTile(0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.loadTile(0, 0, 0, 31 * 4, 63 * 4);
    const QX64::LoadOperation op = s.loadOperations.back();
    for (auto _ : state) {
        rdp.replayLoadTile(op.tile, op.textureImage);
        benchmark::DoNotOptimize(rdp.tmem.data());
    }
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_ReplayFullTMEMLoadTile);

// Reference: copying 4096 bytes.
void BM_CopyFourKilobytes(benchmark::State& state) {
    std::vector<std::uint8_t> from(4096, 1), to(4096);
    for (auto _ : state) {
        std::copy(from.begin(), from.end(), to.begin());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_CopyFourKilobytes);

}  // namespace

BENCHMARK_MAIN();
