#pragma once
// Fixture for the game's audio library: a console RAM image and a fresh context.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoed/funcs.hpp"
#include "tarvoed/tables.hpp"

namespace audio_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// Function lookup for routines reached through console addresses (filter routines, handlers).
inline void register_tables() {
    tarvo::overlays::reset_for_tests();
    tarvoed::register_code_tables();
    tarvo::overlays::prepare_sections();
    tarvo::overlays::load_overlay_section(0x1000, 0x80000400, 0x100000);
}

struct AudioTest : ::testing::Test {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    AudioTest() { register_tables(); }

    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0,
                       std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    // Calls f with a stack argument at sp + 0x10 (and further ones after it).
    std::uint32_t call_stack(TranslatedFunc f, std::vector<std::uint32_t> stack, std::uint32_t x0 = 0,
                             std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        const std::uint32_t sp_val = reg_u32(&ctx, sp);
        for (std::size_t i = 0; i < stack.size(); ++i)
            store_u32(ram, sp_val + 0x10 + 4 * static_cast<std::uint32_t>(i), stack[i]);
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
};

}  // namespace audio_test
