#pragma once
// Fixture for script command handlers: a command token followed by operand tokens whose values
// a stand-in evaluator hands out, a stand-in for passing over an operand, and a stand-in target
// resolution; each records its calls so a test can tell evaluated operands from skipped ones.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace script_test {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

constexpr std::uint32_t kCommand = 0x80110000u, kOps = kCommand + 8, kOwner = 0x80120000u,
                        kValue = 0x80130000u, kPending = 0x800C05E0u;

struct Operand {
    std::uint32_t x = 0, y = 0, z = 0, tag = 6;
};
inline Operand int_op(std::int32_t v) { return {static_cast<std::uint32_t>(v), 0, 0, 6}; }
inline Operand float_op(float f) { return {std::bit_cast<std::uint32_t>(f), 0, 0, 8}; }
inline Operand vec_op(float x, float y, float z) {
    return {std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(z), 21};
}

class ScriptTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::map<std::uint32_t, Operand> operands;  // by token address
    std::uint32_t flag = 1;                     // target flag the table reports
    std::uint32_t target = 0x80140000u;         // what target resolution writes (when the flag is set)
    bool stub_targets = true;                   // false: the game's own target resolution runs

    void SetUp() override {
        TARVO_REPLACE(doubles, func_80044120, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t tok = reg_u32(c, a1), val = reg_u32(c, a2);
            EXPECT_EQ(reg_u32(c, a0), kOwner) << "the owner is passed to every evaluation";
            const auto it = operands.find(tok);
            ASSERT_NE(it, operands.end()) << std::hex << "no operand at " << tok;
            store_u32(r, val, it->second.x);
            store_u32(r, val + 4, it->second.y);
            store_u32(r, val + 8, it->second.z);
            store_u32(r, val + 12, it->second.tag);
            set_reg(c, v1, it->second.tag);
            set_ret(c, tok + 8);
        });
        TARVO_REPLACE(doubles, func_80043EC4, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0) + 8); });
        TARVO_REPLACE(doubles, func_80044600);
        TARVO_REPLACE(doubles, func_8004A4C0, [this](std::uint8_t*, cpu_context* c) { set_ret(c, flag); });
        if (!stub_targets) return;
        TARVO_REPLACE(doubles, func_80050C18, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a1), kOwner);
            if (reg_u32(c, a0) & 0xFF) store_u32(r, reg_u32(c, a2), target);
        });
    }
    // The command id and its operands, one token each.
    void command(std::uint32_t id, std::initializer_list<Operand> ops) {
        store_u32(ram, kCommand, id);
        std::uint32_t t = kOps;
        for (const Operand& o : ops) {
            operands[t] = o;
            t += 8;
        }
    }
    std::uint32_t run(TranslatedFunc f) {
        mark_ = doubles.calls().size();
        set_reg(&ctx, a0, kOwner);
        set_reg(&ctx, a1, kOps);
        set_reg(&ctx, a2, kValue);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
        return ret_u32(&ctx);
    }
    std::uint32_t tag() const { return load_u32(ram, kValue + 12); }
    float result_f() const { return load_f32(ram, kValue); }
    std::int32_t result_i() const { return load_s32(ram, kValue); }
    // Of the last run: token numbers (0 = first operand) evaluated, those passed over, the errors.
    std::vector<int> evaluated() const { return tokens_of("func_80044120", 1); }
    std::vector<int> skipped() const { return tokens_of("func_80043EC4", 0); }
    std::vector<std::uint32_t> errors() const {
        std::vector<std::uint32_t> v;
        const auto& all = doubles.calls();
        for (std::size_t i = mark_; i < all.size(); ++i)
            if (all[i].name == "func_80044600") {
                EXPECT_EQ(all[i].a[1], 0u);
                v.push_back(all[i].a[0]);
            }
        return v;
    }

private:
    std::size_t mark_ = 0;
    std::vector<int> tokens_of(const std::string& name, int reg) const {
        std::vector<int> v;
        const auto& all = doubles.calls();
        for (std::size_t i = mark_; i < all.size(); ++i)
            if (all[i].name == name) v.push_back(static_cast<int>((all[i].a[reg] - kOps) / 8));
        return v;
    }
};

}  // namespace script_test
