#pragma once
// Fixture for the memory manager and the libraries on it: a console RAM image, a system
// allocator stand-in handing out consecutive blocks, and the recorded error reports.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace memory_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

constexpr std::uint32_t kGroups = 0x800E0DF8u, kGroupSizes = 0x800DFE5Eu, kHandles = 0x800E6140u, kKeys = 0x800E8A6Cu;
constexpr std::uint32_t kSlotCount = 0x800E8A68u, kMemoryId = 0x800C4520u, kModuleIdCount = 0x800C07B1u;

struct Report {
    std::uint32_t module, id, key, code;
    std::array<std::uint32_t, 4> stack;
};

class MemoryTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::uint32_t next_system = 0x80200000u;  // the system allocator's next block
    std::vector<std::uint32_t> system_sizes;
    std::vector<Report> reports;

    void SetUp() override {
        TARVO_REPLACE(doubles, func_80002F7C, [this](std::uint8_t*, cpu_context* c) {
            system_sizes.push_back(reg_u32(c, a0));
            set_ret(c, next_system);
            next_system += (reg_u32(c, a0) + 15) & ~15u;
        });
        TARVO_REPLACE(doubles, func_80002E14);
        TARVO_REPLACE(doubles, func_80078054);
        TARVO_REPLACE(doubles, func_800781BC, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, sp);
            reports.push_back({reg_u32(c, a0), reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3),
                               {load_u32(r, s + 0x10), load_u32(r, s + 0x14), load_u32(r, s + 0x18), load_u32(r, s + 0x1C)}});
        });
        store_u8(ram, kMemoryId, 6);
    }
    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    // Codes of the memory manager's reports, each checked for the fixed arguments.
    std::vector<std::uint32_t> heap_codes() const {
        std::vector<std::uint32_t> v;
        for (const Report& r : reports) {
            EXPECT_EQ(r.module, 29u);
            EXPECT_EQ(r.id, 6u);
            EXPECT_EQ(r.key, 0u);
            EXPECT_EQ(r.stack[0], 0xFFFFFFFFu);
            EXPECT_EQ(r.stack[1], 255u);
            EXPECT_EQ(r.stack[2], 255u);
            EXPECT_EQ(r.stack[3], 0u);
            v.push_back(r.code);
        }
        return v;
    }
    // Memory manager start with two slots and group g of `count` descriptors.
    void start(std::uint32_t g = 1, std::uint32_t count = 2) {
        call(func_8009BF4C, 2);
        call(func_8009BFE0, g, count);
    }
    std::uint32_t table(std::uint32_t g) const { return load_u32(ram, kGroups + 4 * g); }
    std::uint32_t desc(std::uint32_t g, std::uint32_t i) const { return table(g) + 16 * i; }
    // Creates heap i of group g and binds slot 0 to it.
    std::uint32_t create(std::uint32_t g, std::uint32_t i, std::uint32_t size, std::uint32_t align, std::uint32_t flags) {
        const std::uint32_t s = reg_u32(&ctx, sp);
        store_u32(ram, s + 0x10, 0x12345678u);
        store_u32(ram, s + 0x14, 0xABCDEF00u | align);
        store_u32(ram, s + 0x18, flags);
        call(func_8009A948, i, g, table(g), size);
        call(func_8009BE94, g, i, 0);
        return load_u32(ram, desc(g, i));
    }
    std::uint32_t alloc(std::uint32_t n) { return call(func_8009AD04, n, 0); }
    void release(std::uint32_t p) { call(func_8009B0AC, p, 0); }
    std::uint32_t resize(std::uint32_t p, std::uint32_t n) { return call(func_8009B280, p, n, 0); }
    // The free list of heap i of group g as (address, units) pairs.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> free_list(std::uint32_t g, std::uint32_t i) const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> v;
        for (std::uint32_t b = load_u32(ram, desc(g, i) + 8); b != 0 && v.size() < 64; b = load_u32(ram, b + 12)) {
            EXPECT_EQ(load_u32(ram, b + 8), load_u32(ram, b + 12) != 0 ? 0xFFFFFFFFu : 0u) << "link sign word";
            v.emplace_back(b, load_u32(ram, b + 4));
        }
        return v;
    }
};

}  // namespace memory_test
