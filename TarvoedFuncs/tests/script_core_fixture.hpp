#pragma once
// Fixture for the interpreter's core: a console RAM image and context, recording stand-ins, and
// builders of the value-type table and of variable layouts.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoed/funcs.hpp"
#include "tarvoed/tables.hpp"

namespace script_core_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

constexpr std::uint32_t kTypeTable = 0x800C0480u;

class ScriptCoreTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;

    // Getters, setters and node handlers are reached through the function lookup.
    static void SetUpTestSuite() {
        tarvo::overlays::reset_for_tests();
        tarvoed::register_code_tables();
        tarvo::overlays::prepare_sections();
        tarvo::overlays::load_overlay_section(0x1DDF0, 0x80026D80, 0xA2D20);
    }

    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0,
                       std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    // Entry `type` of the value-type table: class word, getter, setter.
    void type_entry(std::uint32_t type, std::uint32_t cls, std::uint32_t getter = 0, std::uint32_t setter = 0) {
        ram.put_words(kTypeTable + 12 * type, {cls, getter, setter});
    }
    void value(std::uint32_t at, std::uint32_t word, std::uint32_t kind, std::uint32_t y = 0, std::uint32_t z = 0) {
        ram.put_words(at, {word, y, z, kind});
    }
    std::uint32_t word(std::uint32_t at) const { return load_u32(ram, at); }
    std::uint32_t kind(std::uint32_t value) const { return load_u32(ram, value + 12); }
};

inline std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }

}  // namespace script_core_test
