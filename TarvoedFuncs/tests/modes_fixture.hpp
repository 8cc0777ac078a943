#pragma once
// Fixture for the game's top-level code: a console RAM image, a context and recording
// stand-ins for the callees, with helpers to read the recorded calls and failure reports.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace modes_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

constexpr std::uint32_t kGameMode = 0x800E1B50u, kModuleId = 0x800BF670u;

// Replaces each listed callee by a stand-in that only records its call:
// stub_all(doubles, {MODES_S(func_80001234), ...}).
struct Stub {
    const void* fn;
    const char* name;
};
inline void stub_all(Doubles& d, std::initializer_list<Stub> stubs) {
    for (const Stub& s : stubs) d.replace(s.fn, s.name);
}
#define MODES_S(f) ::modes_test::Stub{reinterpret_cast<const void*>(&f), #f}

// Thrown by the report stand-in where the game's report routine stops the game.
struct GameStopped {
    std::uint32_t code;
};

class ModesTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    // Set when the last call ended in a report that stops the game.
    bool stopped = false;

    std::uint32_t call(TranslatedFunc f, std::uint32_t x0 = 0, std::uint32_t x1 = 0, std::uint32_t x2 = 0, std::uint32_t x3 = 0) {
        stopped = false;
        const std::uint32_t sp_before = reg_u32(&ctx, sp);
        try {
            return call_with_args(f, ram, &ctx, x0, x1, x2, x3);
        } catch (const GameStopped&) {
            stopped = true;
            EXPECT_EQ(reg_u32(&ctx, sp), sp_before) << "the stack frames unwound";
            return 0;
        }
    }
    CallList calls_of(const std::string& name) const { return doubles.calls_of(name); }
    // The failure codes reported, each checked for the report's fixed arguments.
    std::vector<std::uint32_t> reports() const {
        std::vector<std::uint32_t> codes;
        const auto& all = doubles.calls();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].name != "func_800781BC") continue;
            const Call& c = all[i];
            EXPECT_EQ(c.a[0], 48u);
            EXPECT_EQ(c.a[1], load_u8(ram, kModuleId));
            EXPECT_EQ(c.a[2], 0u);
            const std::size_t k = codes.size();
            if (k < report_stack.size()) {
                EXPECT_EQ(report_stack[k][0], 0xFFFFFFFFu);
                EXPECT_EQ(report_stack[k][1], 255u);
                EXPECT_EQ(report_stack[k][2], 255u);
                EXPECT_EQ(report_stack[k][3], 0u);
            }
            EXPECT_TRUE(i > 0 && all[i - 1].name == "func_80078054") << "the report is opened first";
            codes.push_back(c.a[3]);
        }
        return codes;
    }
    // The four stack words of each report, taken at the call.
    std::vector<std::array<std::uint32_t, 4>> report_stack;
    // The report routine records the report; a code below its threshold (a0) stops the game,
    // as the game's routine does, and the call under test ends there.
    void stub_reports() {
        TARVO_REPLACE(doubles, func_80078054);
        TARVO_REPLACE(doubles, func_800781BC, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, sp);
            report_stack.push_back({load_u32(r, s + 0x10), load_u32(r, s + 0x14), load_u32(r, s + 0x18), load_u32(r, s + 0x1C)});
            if (reg_u32(c, a3) < reg_u32(c, a0)) throw GameStopped{reg_u32(c, a3)};
        });
    }
    // Recorded names without the report calls.
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const auto& c : doubles.calls())
            if (c.name != "func_80078054" && c.name != "func_800781BC") v.push_back(c.name);
        return v;
    }
};

}  // namespace modes_test
