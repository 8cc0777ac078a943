/*
 * Builds an emulated memory in which translated loader functions can run without the real resource
 * table or heaps. A test plants raw bytes with res, runs a function through call, and then
 * inspects memory, the table, the load log and the list of data sizes. SetUp routes the look-up,
 * load, registration, release and allocation functions to host lambdas that all work on this
 * shared state. The two allocators hand out rising addresses, and the heap vector acts as a stack
 * against which releases are checked. TearDown then expects that stack to be empty unless the test
 * has switched the check off.
 */
#pragma once
// Fixture for the resource loaders: a resource world standing in for the resource table and the
// game heap (cached look-up, load-and-register, plain load, registration, last-in first-out
// release), a zero-filled data heap, and helpers to plant big-endian raw resources.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace loaders_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// Big-endian bytes of a raw resource, built field by field.
struct Raw {
    std::vector<std::uint8_t> b;
    Raw& u8(std::uint8_t v) { b.push_back(v); return *this; }
    // High byte first, so u16(0x0102) appends 01 and then 02; u32 builds on this by sending its
    // upper half first.
    Raw& u16(std::uint16_t v) { b.push_back(static_cast<std::uint8_t>(v >> 8)); b.push_back(static_cast<std::uint8_t>(v)); return *this; }
    Raw& s16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    Raw& u32(std::uint32_t v) { u16(static_cast<std::uint16_t>(v >> 16)); return u16(static_cast<std::uint16_t>(v)); }
    // Stores the float's bit pattern, not a converted integer: 1.5f becomes 3F C0 00 00.
    Raw& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
};

// Thrown by the fatal-stop double.
struct Fatal {};
// Thrown by the idle-loop double.
struct Parked {};

// One heap_block call: what was asked for and the address handed out. Blocks allocated without a
// resource carry 0xFFFF as both kind and id.
struct Load {
    std::uint16_t kind, id;
    std::uint32_t size, block;
};

class LoadersTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    // Planted raw bytes by kind and id; planting the same pair again replaces them.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::vector<std::uint8_t>> resources;
    // Registered address by kind and id, written by the doubles below. It is separate from the raw
    // block a load returns.
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint32_t> table;
    std::vector<std::uint32_t> heap;  // game-heap blocks, most recent last
    std::vector<Load> loads;          // every raw load, in order
    // Both pointers only move up, so a released address is never handed out again within a test.
    // Data blocks start 1 MiB below the heap blocks and must stay under that total to keep clear
    // of them.
    std::uint32_t heap_top = 0x80300000u, data_next = 0x80200000u;
    // Requested sizes in call order, before rounding and including requests for 0 bytes.
    std::vector<std::uint32_t> data_sizes;
    // A test that means to leave game-heap blocks allocated must set this to false before it ends.
    bool check_heap_empty = true;

    void res(std::uint16_t kind, std::uint16_t id, const Raw& r) { resources[{kind, id}] = r.b; }

    std::uint32_t heap_block(std::uint16_t kind, std::uint16_t id, std::uint32_t size) {
        const std::uint32_t block = heap_top;
        // Rounds up to a multiple of 16: a size of 20 advances the pointer by 32.
        heap_top += (size + 15) & ~15u;
        // An empty block still takes 16 bytes, so the next block gets a different address and the
        // release check can tell the two apart.
        if (size == 0) heap_top += 16;
        heap.push_back(block);
        const auto it = resources.find({kind, id});
        for (std::uint32_t i = 0; i < size; ++i) {
            // Bytes beyond the planted data read as 0, and a resource that was never planted loads
            // as all zeros instead of failing.
            const std::uint8_t v = (it != resources.end() && i < it->second.size()) ? it->second[i] : 0;
            store_u8(ram, block + i, v);
        }
        loads.push_back({kind, id, size, block});
        return block;
    }
    std::uint32_t data_block(std::uint32_t size) {
        data_sizes.push_back(size);
        // A request for 0 bytes is logged but yields a null address and uses no space.
        if (size == 0) return 0;
        const std::uint32_t block = data_next;
        data_next += (size + 15) & ~15u;
        for (std::uint32_t i = 0; i < size; ++i) store_u8(ram, block + i, 0);
        return block;
    }
    bool registered(std::uint16_t kind, std::uint16_t id) const { return table.count({kind, id}) != 0; }
    // Gives 0 for a missing pair, which is also what an entry registered with address 0 gives;
    // registered tells the two apart.
    std::uint32_t entry(std::uint16_t kind, std::uint16_t id) const {
        const auto it = table.find({kind, id});
        return it == table.end() ? 0 : it->second;
    }
    std::size_t loads_of(std::uint16_t kind) const {
        std::size_t n = 0;
        for (const Load& l : loads) n += l.kind == kind;
        return n;
    }

    // A derived fixture that overrides this must call it first, or its loaders run without these
    // doubles.
    void SetUp() override {
        TARVO_REPLACE(doubles, func_80001D04, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, entry(static_cast<std::uint16_t>(reg_u32(c, a0)), static_cast<std::uint16_t>(reg_u32(c, a1))));
        });
        // Registers the address in a2 and loads a3 bytes, but returns the raw block, not the
        // registered address.
        TARVO_REPLACE(doubles, func_80001DF4, [this](std::uint8_t*, cpu_context* c) {
            const auto kind = static_cast<std::uint16_t>(reg_u32(c, a0)), id = static_cast<std::uint16_t>(reg_u32(c, a1));
            table[{kind, id}] = reg_u32(c, a2);
            set_ret(c, heap_block(kind, id, reg_u32(c, a3)));
        });
        TARVO_REPLACE(doubles, func_80001E58, [this](std::uint8_t*, cpu_context* c) {
            set_ret(c, heap_block(static_cast<std::uint16_t>(reg_u32(c, a0)), static_cast<std::uint16_t>(reg_u32(c, a1)),
                                  reg_u32(c, a2)));
        });
        TARVO_REPLACE(doubles, func_80002354, [this](std::uint8_t*, cpu_context* c) {
            table[{static_cast<std::uint16_t>(reg_u32(c, a0)), static_cast<std::uint16_t>(reg_u32(c, a1))}] = reg_u32(c, a2);
        });
        TARVO_REPLACE(doubles, func_800025B8, [this](std::uint8_t*, cpu_context* c) {
            // The assertion leaves just this lambda, which is enough to keep pop_back off an empty
            // vector.
            ASSERT_FALSE(heap.empty()) << "release with nothing allocated";
            EXPECT_EQ(reg_u32(c, a0), heap.back()) << "released out of order";
            heap.pop_back();
        });
        // An allocation with no resource behind it: it shares the release stack and the load log,
        // under the 0xFFFF pair.
        TARVO_REPLACE(doubles, func_80002424, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_NE(reg_u32(c, a1), 0u);
            set_ret(c, heap_block(0xFFFF, 0xFFFF, reg_u32(c, a0)));
        });
        // Both data allocators share one log, so data_sizes shows their calls interleaved in
        // order.
        TARVO_REPLACE(doubles, func_80080184, [this](std::uint8_t*, cpu_context* c) { set_ret(c, data_block(reg_u32(c, a0))); });
        TARVO_REPLACE(doubles, func_80080218, [this](std::uint8_t*, cpu_context* c) { set_ret(c, data_block(reg_u32(c, a0))); });
        // Throwing unwinds out of the translated code, so nothing after the stop runs and a test
        // can expect the exception.
        TARVO_REPLACE(doubles, func_8008498C, [](std::uint8_t*, cpu_context*) { throw Fatal{}; });
        doubles.replace(&tarvo::kit::testing::idle_key, "idle", [](std::uint8_t*, cpu_context*) { throw Parked{}; });
    }
    void TearDown() override {
        if (check_heap_empty) {
            EXPECT_TRUE(heap.empty()) << heap.size() << " game-heap blocks left";
        }
    }

    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    CallList calls_of(const std::string& name) const { return doubles.calls_of(name); }
    float f32_at(std::uint32_t a) const { return load_f32(ram, a); }
};

}  // namespace loaders_test
