// The display-list walk over console memory filled from the input: the input is laid out from
// the list's start address, repeated to the end of memory (so calls and branches land on it
// too), and walked under one of three microcodes the database knows, chosen by the first byte.

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "qx64/gbi.hpp"
#include "qx64/interpreter/interpreter.hpp"
#include "qx64/interpreter/state.hpp"

namespace {

constexpr std::uint32_t kRamSize = 1u << 20;
constexpr std::uint32_t kSegmentSize = 0x100;
constexpr std::uint32_t kListStart = 0x10000;
// Text and data segments of the microcodes, below the list.
constexpr std::uint32_t kSegments[3][2] = {{0x1000, 0x2000}, {0x3000, 0x4000}, {0x5000, 0x6000}};
const char* const kMicrocodes[3] = {"F3DEX2.fifo 2.08", "F3DEX 1.21", "S2DEX2.fifo 2.04"};

struct Machine {
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(kRamSize);
    std::uint32_t mi = 0;
    QX64::GBIDatabase db;
    std::unique_ptr<QX64::Interpreter> interpreter;
    std::unique_ptr<QX64::State> state;

    Machine() {
        std::mt19937 rng(7);
        for (std::uint32_t a = 0x1000; a < kListStart; ++a) ram[a] = static_cast<std::uint8_t>(rng());
        for (int i = 0; i < 3; ++i) {
            const QX64::GBIDescription* d = QX64::GBIDatabase::findDescription(kMicrocodes[i]);
            if (!d) __builtin_trap();
            db.textHashes.push_back({kSegmentSize, XXH3_64bits(ram.data() + kSegments[i][0], kSegmentSize), {d}});
            db.dataHashes.push_back({kSegmentSize, XXH3_64bits(ram.data() + kSegments[i][1], kSegmentSize), {d}});
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Machine m;
    if (size < 2) return 0;
    const int microcode = data[0] % 3;
    for (std::uint32_t a = kListStart, i = 1; a < kRamSize; ++a) {
        m.ram[a] = data[i];
        if (++i == size) i = 1;
    }
    // A fresh interpreter and state per input, as each graphics task starts clean.
    m.interpreter = std::make_unique<QX64::Interpreter>(m.db);
    m.state = std::make_unique<QX64::State>(m.ram.data(), m.ram.size(), &m.mi, nullptr);
    m.interpreter->setup(m.state.get());
    m.state->rsp->reset();
    m.interpreter->loadUCodeGBI(kSegments[microcode][0], kSegments[microcode][1], true);
    m.interpreter->processDisplayLists(kListStart, reinterpret_cast<QX64::DisplayList*>(m.ram.data() + kListStart));
    return 0;
}
