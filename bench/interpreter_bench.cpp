#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include <xxhash.h>

#include "qx64/gbi.hpp"
#include "qx64/interpreter/interpreter.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"
#include "tarvo/rdram.hpp"

namespace {

// Console memory with an F3D microcode the interpreter recognises, and its State.
struct Console {
    static constexpr std::uint32_t Text = 0x1000, Data = 0x2000, SegmentSize = 0x100, List = 0x10000;
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(8u << 20);
    QX64::GBIDatabase db;
    std::unique_ptr<QX64::Interpreter> interpreter;
    std::unique_ptr<QX64::State> state;
    std::uint32_t mi = 0;

    Console() {
        std::mt19937 rng(3);
        for (std::uint32_t a = Text; a < Data + SegmentSize; ++a) ram[a] = static_cast<std::uint8_t>(rng());
        const auto* f3d = QX64::GBIDatabase::findDescription("2.0D, 04-01-96 (F3D SDK 2.0E)");
        db.textHashes = {{SegmentSize, XXH3_64bits(ram.data() + Text, SegmentSize), {f3d}}};
        db.dataHashes = {{SegmentSize, XXH3_64bits(ram.data() + Data, SegmentSize), {f3d}}};
        interpreter = std::make_unique<QX64::Interpreter>(db);
        state = std::make_unique<QX64::State>(ram.data(), ram.size(), &mi, nullptr);
        interpreter->setup(state.get());
        interpreter->loadUCodeGBI(Text, Data, true);
    }
    void put(std::uint32_t address, std::uint32_t w0, std::uint32_t w1) {
        tarvo::rdram_write_u32(ram.data(), tarvo::rdram_base_vram | address, w0);
        tarvo::rdram_write_u32(ram.data(), tarvo::rdram_base_vram | (address + 4), w1);
    }
    void walk() { interpreter->processDisplayLists(List, reinterpret_cast<QX64::DisplayList*>(ram.data() + List)); }
};

constexpr std::uint32_t Commands = 4096;

// State commands only: one table load and one indirect call each.
void BM_WalkStateCommands(benchmark::State& bs) {
    Console c;
    for (std::uint32_t i = 0; i < Commands; ++i) c.put(Console::List + 8 * i, 0xF7000000u, i);
    c.put(Console::List + 8 * Commands, 0xB8000000u, 0);
    for (auto _ : bs) c.walk();
    bs.SetItemsProcessed(bs.iterations() * Commands);
}
BENCHMARK(BM_WalkStateCommands);

// The game's usual geometry: a 16-vertex load then triangles over it, as many commands.
void putTriangleList(Console& c) {
    std::uint32_t at = Console::List;
    for (std::uint32_t i = 0; i < Commands; ++i, at += 8) {
        if (i % 9 == 0) {
            c.put(at, 0x04000000u | (15u << 20) | 256, 0x30000);
        } else {
            const std::uint32_t v = i % 14;
            c.put(at, 0xBF000000u, (v * 10 << 16) | ((v + 1) * 10 << 8) | (v + 2) * 10);
        }
    }
    c.put(at, 0xE9000000u, 0);  // full sync
    c.put(at + 8, 0xB8000000u, 0);
}

// Reference: the built-in geometry keeps raw slots and counts triangles.
void BM_WalkTriangles(benchmark::State& bs) {
    Console c;
    putTriangleList(c);
    for (auto _ : bs) c.walk();
    bs.SetItemsProcessed(bs.iterations() * Commands);
}
BENCHMARK(BM_WalkTriangles);

// The same list into a workload: vertex processing, index triples, projection records and the
// pair's rectangles; the workload starts each frame empty.
void BM_WalkTrianglesIntoWorkload(benchmark::State& bs) {
    Console c;
    putTriangleList(c);
    auto w = std::make_unique<QX64::Workload>();
    QX64::Workload& workload = *w;
    c.state->setWorkload(std::move(w));
    for (auto _ : bs) {
        workload.reset();
        c.state->rdp->setColorImage(0, 2, 320, 0x400000);
        c.state->rdp->setScissor(0, 0, 0, 1280, 960);
        c.walk();
    }
    benchmark::DoNotOptimize(workload.drawData_.triIndices.data());
    bs.SetItemsProcessed(bs.iterations() * Commands);
}
BENCHMARK(BM_WalkTrianglesIntoWorkload);

// A list that branches to itself: the walk's bound stops it.
void BM_RunawayListIsStopped(benchmark::State& bs) {
    Console c;
    c.put(Console::List, 0x06010000u, Console::List);
    for (auto _ : bs) {
        c.walk();
    }
    bs.SetItemsProcessed(bs.iterations() * static_cast<std::int64_t>(QX64::Interpreter::MaxCommandsPerWalk));
}
BENCHMARK(BM_RunawayListIsStopped)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
