/*
 * Compares a texture lookup in the cache with a bare hash-map find under a mutex. Both fill their
 * container before timing starts, then walk the same keys round and round in the same order, one
 * lookup per iteration.
 */
#include <benchmark/benchmark.h>

#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include "qx64/textures/texture_cache.hpp"

namespace {

constexpr std::size_t TextureCount = 2000;

// The fixed seed gives the same keys on every call, which keeps the two benchmarks comparable.
std::vector<std::uint64_t> hashes() {
    std::mt19937_64 rng(5);
    std::vector<std::uint64_t> h(TextureCount);
    for (auto& v : h) v = rng();
    return h;
}

// Reference: the least a lookup can cost, a hash-map find under a mutex.
void BM_LockedMapFind(benchmark::State& state) {
    const auto keys = hashes();
    std::unordered_map<std::uint64_t, std::uint32_t> map;
    for (std::size_t i = 0; i < keys.size(); ++i) map[keys[i]] = static_cast<std::uint32_t>(i);
    std::mutex mutex;
    std::size_t i = 0;
    for (auto _ : state) {
        std::lock_guard lock(mutex);
        benchmark::DoNotOptimize(map.find(keys[i++ % keys.size()]));
    }
}
BENCHMARK(BM_LockedMapFind);

// One draw call's texture use: the lookup, its outputs and the access-list refresh.
void BM_TextureCacheUse(benchmark::State& state) {
    const auto keys = hashes();
    QX64::TextureCache cache(nullptr, nullptr, 1, nullptr);
    const std::uint8_t byte = 0;
    for (std::uint64_t key : keys) cache.queueTextureUpload(key, 0, &byte, 1, 8, 8, 0, {}, false);
    // Waiting here keeps the upload work queued above out of the timed loop.
    cache.waitForUploads();
    std::size_t i = 0;
    std::uint64_t frame = 0;
    for (auto _ : state) {
        QX64::TextureLookup lookup;
        benchmark::DoNotOptimize(cache.useTexture(keys[i % keys.size()], frame, lookup));
        // The frame number advances after each full pass: lookup 2000 ends frame 0, so each key is
        // used once per frame.
        if (++i % keys.size() == 0) ++frame;
    }
}
BENCHMARK(BM_TextureCacheUse);

}  // namespace

BENCHMARK_MAIN();
