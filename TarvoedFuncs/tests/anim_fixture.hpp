#pragma once
// Fixture for the animation and cartridge-table code: a console RAM image, a context, test
// doubles and a call helper that passes a0..a3.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace anim_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

class AnimTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;

    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
    }
    CallList calls_of(const std::string& name) const { return doubles.calls_of(name); }
};

}  // namespace anim_test
