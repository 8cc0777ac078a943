/*
 * Times two parts of workload matching: sorting 64-bit pair values with duplicates removed, and a
 * full match of one synthetic frame against another. The sorts run on identical generated input,
 * once through the standard library and once through the matcher's own routine, so their times
 * compare directly. For the full match, two frames differing only by a small shift are put in a
 * ring; one matcher processes the first frame before timing, and a second matcher then repeatedly
 * processes the other frame with the first matcher passed in.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "qx64/gpu/workload_matcher.hpp"
#include "qx64/interpreter/workload.hpp"

namespace {

// Pair values as the matcher builds them: current and previous element indices below 4096.
std::vector<std::uint64_t> pairValues(std::size_t n) {
    // A fixed seed gives both sort benchmarks the same values for the same size.
    std::mt19937 rng(3);
    std::vector<std::uint64_t> v(n);
    // One index sits in each 32-bit half, so comparing whole values orders by the upper index
    // first: the pair 5 and 7 is 0x0000000500000007.
    for (auto& x : v) x = (std::uint64_t(rng() % 4096) << 32) | (rng() % 4096);
    return v;
}

// Reference: a comparison sort with the same duplicate removal.
void BM_ComparisonSortPairs(benchmark::State& state) {
    const auto input = pairValues(static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint64_t> v;
    for (auto _ : state) {
        // Sorting happens in place, so the input is copied back each time. The copy is timed in
        // both sort benchmarks and adds the same work to each.
        v = input;
        std::sort(v.begin(), v.end());
        // unique() only drops equal neighbours, so it relies on the sort just before it.
        v.erase(std::unique(v.begin(), v.end()), v.end());
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_ComparisonSortPairs)->Arg(256)->Arg(4096);

void BM_RadixSortPairs(benchmark::State& state) {
    const auto input = pairValues(static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint64_t> v;
    for (auto _ : state) {
        v = input;
        QX64::WorkloadMatcher::sortUniquePairs(v);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_RadixSortPairs)->Arg(256)->Arg(4096);

// A frame of 200 draw calls over 400 world transforms without identifier, 8 vertices each.
void buildFrame(QX64::Workload& w, float dx) {
    // Both frames get the same structure and differ only in dx.
    QX64::WorkloadDrawData& d = w.drawData_;
    d.viewTransforms.push_back(QX64::Matrix::identity());
    d.projTransforms.push_back(QX64::Matrix::identity());
    d.viewProjTransforms.push_back(QX64::Matrix::identity());
    d.projGroupIndices.push_back(0);
    QX64::FramebufferPair pair;
    pair.colorAddress = 0x100000;
    w.framebufferPairs.assign(1, pair);
    w.framebufferPairCount_ = 1;
    w.framebufferPairs[0].addProjection(1, QX64::Projection::Perspective);
    for (std::uint32_t t = 1; t <= 400; ++t) {
        QX64::Matrix m = QX64::Matrix::identity();
        // Transforms lie 1 apart, so with a dx of 0.1 number 5 moves from 5.0 to 5.1 and stays far
        // closer to its old place than to its neighbours.
        m.m[3][0] = float(t) + dx;
        d.worldTransforms.push_back(m);
        d.worldGroupIndices.push_back(0);
        // Must be read before the loop below appends this transform's vertices.
        d.worldFirstVertices.push_back(d.vertexCount());
        for (int v = 0; v < 8; ++v) {
            d.positions.insert(d.positions.end(), {float(v), float(v % 3), 0.0f});
            d.posDeltas.insert(d.posDeltas.end(), 3, 0.0f);
            d.texcoords.insert(d.texcoords.end(), 2, 0.0f);
            d.texcoordDeltas.insert(d.texcoordDeltas.end(), 2, 0.0f);
            d.worldIndices.push_back(static_cast<std::uint16_t>(t));
        }
    }
    for (std::uint32_t c = 0; c < 200; ++c) {
        QX64::DrawCall dc;
        dc.combine = c % 7;
        dc.triangleCount = 4;
        // Each draw call takes two transforms of its own: call 0 covers 1 and 2, call 199 covers
        // 399 and 400, so all 400 are used with no overlap.
        dc.minVertexTag = static_cast<std::uint16_t>(1 + 2 * c);
        dc.maxVertexTag = static_cast<std::uint16_t>(2 + 2 * c);
        w.framebufferPairs[0].projections[0].addDrawCall(dc);
    }
}

// One cycle of the workload thread: matchWorkloads and uploadMatches against the last cycle.
void BM_MatchingCycle(benchmark::State& state) {
    std::array<std::unique_ptr<QX64::Workload>, 2> owned{std::make_unique<QX64::Workload>(),
                                                         std::make_unique<QX64::Workload>()};
    buildFrame(*owned[0], 0.0f);
    buildFrame(*owned[1], 0.1f);
    // The ring holds bare pointers, so owned has to outlive it; the two unused slots stay null.
    std::array<QX64::Workload*, 4> ring{owned[0].get(), owned[1].get(), nullptr, nullptr};
    const QX64::WorkloadRing view(ring.data(), ring.size());
    QX64::WorkloadMatcher a, b;
    const std::uint32_t first = 0, second = 1;
    // Prepares the first frame once, outside the timing, so that the loop has a processed frame to
    // match against.
    a.matchWorkloads(view, &first, 1);
    a.uploadMatches(nullptr, view, b, nullptr);
    for (auto _ : state) {
        b.matchWorkloads(view, &second, 1);
        benchmark::DoNotOptimize(b.uploadMatches(nullptr, view, a, nullptr));
    }
}
BENCHMARK(BM_MatchingCycle);

}  // namespace

BENCHMARK_MAIN();
