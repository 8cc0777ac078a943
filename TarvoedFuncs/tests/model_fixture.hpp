#pragma once
// Fixture for the model records: a console RAM image and a zero-filling game-heap stand-in
// handing out consecutive blocks and recording the sizes asked for.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace model_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

class ModelTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::uint32_t next_block = 0x80200000u;
    std::vector<std::uint32_t> sizes;  // sizes asked of the game heap, in order

    void SetUp() override {
        TARVO_REPLACE(doubles, func_80080184, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t n = reg_u32(c, a0);
            sizes.push_back(n);
            if (n == 0) return set_ret(c, 0);
            for (std::uint32_t k = 0; k < n; ++k) store_u8(r, next_block + k, 0);
            set_ret(c, next_block);
            next_block += (n + 15) & ~15u;
        });
    }
    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    // A created and initialised model of n vertices and m slots.
    std::uint32_t model(std::uint32_t n, std::uint32_t m) {
        const std::uint32_t k = call(func_80080CE4, n, m);
        call(func_80080D78, k, n, m);
        sizes.clear();
        return k;
    }
    std::uint32_t kind(std::uint32_t k, std::uint32_t s) const { return load_u32(ram, load_u32(ram, k + 0x0C) + 4 * s); }
    std::uint32_t record(std::uint32_t k, std::uint32_t s) const { return load_u32(ram, load_u32(ram, k + 0x10) + 4 * s); }
};

}  // namespace model_test
