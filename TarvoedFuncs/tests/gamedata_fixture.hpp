#pragma once
// Fixture for the game's heap, cartridge reads, resource directory and memory map: a console
// RAM image, a synthetic big-endian cartridge served through a stand-in for the cartridge
// DMA entry point, and the game's fatal stop replaced by an exception.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cartridge_bytes.hpp"
#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace gamedata_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// Thrown by the stand-in of the game's fatal stop; carries the line the report named.
struct FatalStop : std::runtime_error {
    explicit FatalStop(std::uint32_t l) : std::runtime_error("fatal stop"), line(l) {}
    std::uint32_t line;
};

constexpr std::uint32_t kHeapBase = 0x80021A68u, kMarkPtr = 0x80021FD8u, kLowestMark = 0x80021F80u;
constexpr std::uint32_t kHeapTop = 0x80026720u, kPeakTop = 0x80021FD4u, kLimitBase = 0x80021FC8u;
constexpr std::uint32_t kRecordStart = 0x800260DCu, kRecordSize = 0x800208E8u, kRecordPtr = 0x8001D220u;

// A big-endian cartridge image built by the test.
using Cartridge = tarvoed_test::CartridgeBytes;

struct DmaCall {
    std::uint32_t cart, dst, size, queue, request;
};

class GameDataTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    Cartridge cart;
    std::vector<DmaCall> dmas;
    std::vector<std::uint32_t> recv_flags;
    std::uint32_t last_report_line = 0;

    void SetUp() override {
        TARVO_REPLACE(doubles, osPiStartDma_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, sp);
            DmaCall d{reg_u32(c, a3), load_u32(r, s + 0x10), load_u32(r, s + 0x14), load_u32(r, s + 0x18), reg_u32(c, a0)};
            dmas.push_back(d);
            ASSERT_LE(static_cast<std::size_t>(d.cart) + d.size, cart.bytes.size()) << "read past the cartridge";
            for (std::uint32_t i = 0; i < d.size; ++i) store_u8(r, d.dst + i, cart.bytes[d.cart + i]);
            set_ret(c, 0);
        });
        TARVO_REPLACE(doubles, osRecvMesg_tarvo, [this](std::uint8_t*, cpu_context* c) {
            recv_flags.push_back(reg_u32(c, a2));
            set_ret(c, 0);
        });
        TARVO_REPLACE(doubles, func_800034F0, [this](std::uint8_t*, cpu_context* c) { last_report_line = reg_u32(c, a2); });
        TARVO_REPLACE(doubles, func_8008498C, [this](std::uint8_t*, cpu_context*) { throw FatalStop(last_report_line); });
    }

    // A heap from `base` with plenty of room below the limit.
    void start_heap(std::uint32_t base = 0x80300000u) {
        store_u32(ram, kHeapBase, base);
        store_u32(ram, kLimitBase, base + 0x80000);
        store_u32(ram, 0x8001A1B0u, 320);
        store_u32(ram, 0x8001A1B4u, 240);
        ASSERT_TRUE(call_checked(func_80002630, ram, &ctx));
    }
    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    // Expects the call to end in the game's fatal stop after reporting `line`.
    void expect_stop(TranslatedFunc f, std::uint32_t line, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0) {
        set_reg(&ctx, a0, x0);
        set_reg(&ctx, a1, x1);
        set_reg(&ctx, a2, x2);
        const std::uint32_t sp_before = reg_u32(&ctx, sp);
        try {
            f(ram, &ctx);
            ADD_FAILURE() << "no fatal stop";
        } catch (const FatalStop& stop) {
            EXPECT_EQ(stop.line, line);
        }
        EXPECT_EQ(reg_u32(&ctx, sp), sp_before);
    }
    std::vector<std::uint8_t> bytes(std::uint32_t at, std::size_t n) const {
        std::vector<std::uint8_t> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = load_u8(ram, at + static_cast<std::uint32_t>(i));
        return v;
    }
};

}  // namespace gamedata_test
