#pragma once
// Fixture for script command handlers: a command token with its operand tokens, an evaluator
// stand-in that hands out a prepared value per operand token, and recording stand-ins.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace script_service_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

constexpr std::uint32_t kCommand = 0x80110000u, kOps = kCommand + 8, kOwner = 0x80120000u, kResult = 0x80140000u;
constexpr std::uint32_t kTagInt = 6, kTagFloat = 8, kTagText = 9, kTagVector = 21;

// Mirrors a script value in memory: three words at +0, +4 and +8, then the tag at +12.
struct Val {
    std::array<std::uint32_t, 3> w{};
    std::uint32_t tag = kTagInt;
};
inline Val i32(std::int32_t v) { return {{static_cast<std::uint32_t>(v), 0, 0}, kTagInt}; }
inline Val f32(float v) { return {{std::bit_cast<std::uint32_t>(v), 0, 0}, kTagFloat}; }
inline Val vec(float x, float y, float z) {
    return {{std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(z)}, kTagVector};
}
inline Val text(std::uint32_t at) { return {{at, 0, 0}, kTagText}; }
inline std::uint32_t fb(float v) { return std::bit_cast<std::uint32_t>(v); }

class ServiceCmd : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::vector<Val> vals;
    std::vector<std::uint32_t> evaluated;  // operand tokens evaluated, in order

    void SetUp() override {
        TARVO_REPLACE(doubles, func_80044120, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t tok = reg_u32(c, a1), val = reg_u32(c, a2);
            EXPECT_EQ(reg_u32(c, a0), kOwner) << "operands are evaluated for the owner";
            // Tokens are 8 bytes, so kOps + 16 selects vals[2]. A token below kOps wraps to a huge
            // index and fails the bound check too.
            const std::size_t i = (tok - kOps) / 8;
            ASSERT_LT(i, vals.size());
            for (std::uint32_t k = 0; k < 3; ++k) store_u32(r, val + 4 * k, vals[i].w[k]);
            store_u32(r, val + 12, vals[i].tag);
            evaluated.push_back(tok);
            set_ret(c, tok + 8);
        });
        TARVO_REPLACE(doubles, func_80045770, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t v = reg_u32(c, a0);
            set_ret(c, load_u32(r, v + 12) == kTagText ? load_u32(r, v) : 0u);
        });
    }
    std::uint32_t run(TranslatedFunc f, std::uint32_t id, std::vector<Val> ops) {
        vals = std::move(ops);
        // The call records in doubles are not cleared, so counts add up over the runs of a test.
        evaluated.clear();
        store_u32(ram, kCommand, id);
        set_reg(&ctx, a0, kOwner);
        set_reg(&ctx, a1, kOps);
        set_reg(&ctx, a2, kResult);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
        return ret_u32(&ctx);
    }
    void put_text(std::uint32_t at, const std::string& s) {
        // The loop runs one past the last character to write the terminator.
        for (std::size_t i = 0; i <= s.size(); ++i) store_u8(ram, at + static_cast<std::uint32_t>(i), i < s.size() ? s[i] : 0);
    }
    std::string get_text(std::uint32_t at) const {
        std::string s;
        for (std::uint8_t c; (c = load_u8(ram, at)) != 0; ++at) s.push_back(static_cast<char>(c));
        return s;
    }
    CallList calls_of(const std::string& n) const { return doubles.calls_of(n); }
};

}  // namespace script_service_test
