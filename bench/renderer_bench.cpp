#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <vector>

#include "qx64/gbi.hpp"
#include "qx64/user_configuration.hpp"
#include "qx64/vi.hpp"

#include <xxhash.h>

namespace {

// A database shaped like a full one (94 text rows from 0xEA0 to 0x18D0, 105 data rows from 0x390
// to 0xFC0) in which only the largest rows match: every detection hashes both segments to their
// ends and compares every row, the worst case of a successful detection.
QX64::GBIDatabase fullSizedDatabase(bool matching, const std::vector<std::uint8_t>& ram) {
    QX64::GBIDatabase db;
    const auto* d = QX64::GBIDatabase::findDescription("F3DEX2.fifo 2.08");
    for (int i = 0; i < 94; ++i) db.textHashes.push_back({0xEA0u + static_cast<std::uint32_t>(i) * 0x1C, 0x1111u + i, {d}});
    for (int i = 0; i < 105; ++i) db.dataHashes.push_back({0x390u + static_cast<std::uint32_t>(i) * 0x18, 0x2222u + i, {d}});
    if (matching) {
        db.textHashes.back().hash = XXH3_64bits(ram.data() + 0x1000, db.textHashes.back().size);
        db.dataHashes.back().hash = XXH3_64bits(ram.data() + 0x8000, db.dataHashes.back().size);
    }
    return db;
}

void BM_DetectKnownMicrocode(benchmark::State& state) {
    std::vector<std::uint8_t> ram(0x20000);
    std::mt19937 rng(7);
    for (auto& b : ram) b = static_cast<std::uint8_t>(rng());
    QX64::GBIDatabase db = fullSizedDatabase(true, ram);
    QX64::GBIManager manager(db, QX64::GBIFamilyRoutines{});
    for (auto _ : state) benchmark::DoNotOptimize(manager.detectGBI(ram.data(), 0x1000, 0x8000, ram.size()));
    state.SetBytesProcessed(state.iterations() * (0x18CC + 0xFC0));
}
BENCHMARK(BM_DetectKnownMicrocode);

void BM_ViFramebufferSize(benchmark::State& state) {
    QX64::VI vi;
    vi.status = 2 | (1u << 6);
    vi.width = 640;
    vi.hRegion = (108u << 16) | 748u;
    vi.vRegion = (37u << 16) | 511u;
    vi.xTransform = 1024;
    vi.yTransform = 1024;
    vi.maxHeight = 480;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vi.framebufferSize());
        benchmark::DoNotOptimize(vi.aspectRatioScale());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViFramebufferSize);

void BM_ReadUserConfiguration(benchmark::State& state) {
    std::ostringstream out;
    QX64::ConfigurationJSON::write(QX64::UserConfiguration(), out);
    const std::string text = out.str();
    for (auto _ : state) {
        std::istringstream in(text);
        QX64::UserConfiguration c;
        benchmark::DoNotOptimize(QX64::ConfigurationJSON::read(in, c));
    }
}
BENCHMARK(BM_ReadUserConfiguration);

}  // namespace

BENCHMARK_MAIN();
