// The script commands that store values into an object's body and switch the property bits that
// put them in force.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// The operand tokens start 8 bytes after the command's id word and take 8 bytes each.
constexpr std::uint32_t kCommand = 0x80110000u, kOps = kCommand + 8, kOwner = 0x80120000u, kInfo = 0x80121000u,
                        kHandle = 0x80122000u, kBody = 0x80123000u;

// Fixture that runs one command handler on an object with a body. The operand evaluator is
// replaced: it takes values from a prepared list and counts its calls, so a test can tell
// evaluated operands from ones that were merely stepped over.
class BodyProps : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    std::vector<std::uint32_t> words;  // one word per operand token, the vector ones use three
    std::vector<bool> vectors;
    int evaluated = 0;

    void SetUp() override {
        store_u32(ram, kOwner + 0x04, kInfo);
        store_u32(ram, kInfo + 0x08, kHandle);
        store_u32(ram, kHandle, kBody);
        TARVO_REPLACE(doubles, func_8004A530, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        TARVO_REPLACE(doubles, func_80050C18, [](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a2), reg_u32(c, a1));
        });
        TARVO_REPLACE(doubles, func_80044120, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kOwner);
            const std::uint32_t tok = reg_u32(c, a1), val = reg_u32(c, a2);
            // The token address gives the operand index: kOps + 16 is operand 2. A token past the
            // prepared list fails the test.
            const std::size_t i = (tok - kOps) / 8;
            ASSERT_LT(i, operands.size());
            for (int k = 0; k < 3; ++k) store_u32(r, val + 4 * k, operands[i][k]);
            store_u32(r, val + 12, operands[i][3]);
            ++evaluated;
            // Returning the next token is what lets a handler chain several operands.
            set_ret(c, tok + 8);
        });
    }
    // Four words per operand: three value words, then the word the evaluator writes at offset 12
    // of the result.
    std::vector<std::array<std::uint32_t, 4>> operands;
    // Returns the token at which the script goes on: kOps + 8 * n after n operands, or kOps itself
    // if the handler took none. The count is reset here, so it belongs to the latest run.
    std::uint32_t run(TranslatedFunc f, std::uint32_t id) {
        store_u32(ram, kCommand, id);
        evaluated = 0;
        set_reg(&ctx, a0, kOwner);
        set_reg(&ctx, a1, kOps);
        set_reg(&ctx, a2, 0x80130000u);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
        return ret_u32(&ctx);
    }
    static std::array<std::uint32_t, 4> vec(float x, float y, float z) {
        return {std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(z), 21};
    }
    static std::array<std::uint32_t, 4> num(float x) { return {std::bit_cast<std::uint32_t>(x), 0, 0, 8}; }
    std::uint32_t bits() const { return load_u32(ram, kBody + 0x08); }
    float f(std::uint32_t off) const { return load_f32(ram, kBody + off); }
};

TEST_F(BodyProps, VectorValuesAndTheirBits) {
    struct Case {
        std::uint32_t id, field, before, after;
    };
    // Ids 57 and 64 set three component bits and clear one more, 0x4000 or 0x8000; 61 and 65 set
    // that bit too. For id 57, 0x4001 loses 0x4000 and gains 0xE0000, which gives 0xE0001. Bit 0x1
    // belongs to none of them and must survive.
    const Case cases[] = {{57, 0x24, 0x4001, 0xE0001},   {61, 0x24, 0x1, 0xE4001},     {64, 0x30, 0x8001, 0x700001},
                          {65, 0x30, 0x1, 0x708001},     {69, 0x190, 0x1, 0x3810001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        store_u32(ram, kBody + 0x08, c.before);
        // One vector operand supplies the three components, so the script moves on by a single
        // token.
        operands = {vec(1, 2, 3)};
        EXPECT_EQ(run(func_8005415C, c.id), kOps + 8);
        EXPECT_EQ(bits(), c.after);
        EXPECT_EQ(f(c.field), 1.0f);
        EXPECT_EQ(f(c.field + 4), 2.0f);
        EXPECT_EQ(f(c.field + 8), 3.0f);
    }
    // 57 after 61: the three component bits stay, the 0x4000 bit goes.
    store_u32(ram, kBody + 0x08, 0);
    run(func_8005415C, 61);
    run(func_8005415C, 57);
    EXPECT_EQ(bits(), 0xE0000u);
}

TEST_F(BodyProps, NumberValuesAndTheirBits) {
    struct Case {
        std::uint32_t id;
        int count;
        std::uint32_t field, before, after;
    };
    // A component bit is set for each number stored: id 58 writes the middle component and sets
    // 0x40000, id 60 writes three and sets 0xE0000. Id 86 takes no operand and clears 0x1C000000.
    const Case cases[] = {{58, 1, 0x28, 0x4000, 0x40000},     {59, 1, 0x2C, 0x4000, 0x80000},
                          {60, 3, 0x24, 0x4000, 0xE0000},     {62, 1, 0x2C, 0, 0x84000},
                          {63, 3, 0x24, 0, 0xE4000},          {66, 1, 0x30, 0, 0x108000},
                          {67, 2, 0x30, 0, 0x308000},         {86, 0, 0, 0xFFFFFFFF, 0xE3FFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        store_u32(ram, kBody + 0x08, c.before);
        // Both vectors are cleared, so a value left over from the previous case cannot pass for a
        // new one.
        for (std::uint32_t k = 0; k < 12; k += 4) store_u32(ram, kBody + 0x24 + k, 0), store_u32(ram, kBody + 0x30 + k, 0);
        operands = {num(4), num(5), num(6)};
        EXPECT_EQ(run(func_800542F4, c.id), kOps + 8u * c.count);
        EXPECT_EQ(evaluated, c.count);
        EXPECT_EQ(bits(), c.after);
        // Operands go to consecutive floats: id 67 puts 4 at 0x30 and 5 at 0x34.
        for (int k = 0; k < c.count; ++k) EXPECT_EQ(f(c.field + 4 * k), 4.0f + k);
    }
}

TEST_F(BodyProps, NumberHandlerLeavesOtherIdsUnevaluated) {
    // An id this handler does not serve returns the token unchanged, so its operands are still
    // waiting for another handler.
    for (std::uint32_t id : {57u, 61u, 64u, 65u, 68u, 78u, 85u, 87u}) {
        store_u32(ram, kBody + 0x08, 0x4000);
        operands = {num(4)};
        EXPECT_EQ(run(func_800542F4, id), kOps) << id;
        EXPECT_EQ(evaluated, 0) << id;
        EXPECT_EQ(bits(), 0x4000u) << id;
    }
}

TEST_F(BodyProps, SwitchBitsAndHoldPoint) {
    struct Case {
        std::uint32_t id, bit;
    };
    // A nonzero operand sets the bit and zero clears it. Id 78 also copies the float at 0xD4 to
    // 0x1A8 when it switches on.
    const Case cases[] = {{78, 0x2}, {79, 0x4}, {80, 0x20}, {81, 0x400}, {82, 0x800}, {83, 0x2000}};
    store_f32(ram, kBody + 0xD4, 7.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        store_u32(ram, kBody + 0x08, 0x10000);
        store_f32(ram, kBody + 0x1A8, 0.0f);
        operands = {{5, 0, 0, 6}};
        EXPECT_EQ(run(func_80053E34, c.id), kOps + 8);
        EXPECT_EQ(bits(), 0x10000u | c.bit);
        EXPECT_EQ(f(0x1A8), c.id == 78 ? 7.0f : 0.0f);
        operands = {{0, 0, 0, 6}};
        // The source changes before the switch goes off, so a copy made at that moment would show
        // as 9 instead of 7.
        store_f32(ram, kBody + 0xD4, 9.0f);
        run(func_80053E34, c.id);
        EXPECT_EQ(bits(), 0x10000u);
        EXPECT_EQ(f(0x1A8), c.id == 78 ? 7.0f : 0.0f) << "a zero switch keeps the hold point";
        store_f32(ram, kBody + 0xD4, 7.0f);
    }
}

TEST_F(BodyProps, SingleValuesAndScale) {
    operands = {{6, 0, 0, 6}};
    EXPECT_EQ(run(func_80053FE4, 84), kOps + 8);
    // There is no conversion to float: the integer 6 arrives as the word 6.
    EXPECT_EQ(load_u32(ram, kBody + 0x10), 6u) << "integer operands are stored as their bits";
    operands = {num(1), num(2), num(3)};
    EXPECT_EQ(run(func_80054080, 85), kOps + 24);
    EXPECT_EQ(f(0x154), 1.0f);
    EXPECT_EQ(f(0x15C), 3.0f);
    store_u32(ram, kBody + 0x0C, 0x1);
    EXPECT_EQ(run(func_8005485C, 87), kOps + 24);
    EXPECT_EQ(f(0x48), 1.0f);
    EXPECT_EQ(f(0x50), 3.0f);
    // Id 87 adds 0x1000 to the flags and keeps the bit that was already set.
    EXPECT_EQ(load_u32(ram, kBody + 0x0C), 0x1001u);
    // Another id through the scale handler: operands evaluated, nothing stored.
    store_u32(ram, kBody + 0x0C, 0);
    // The operands are still consumed, so the script position is the same as for id 87.
    EXPECT_EQ(run(func_8005485C, 88), kOps + 24);
    EXPECT_EQ(load_u32(ram, kBody + 0x0C), 0u);
}

TEST_F(BodyProps, WithoutBody) {
    // The body can be missing in two ways, a null handle pointer or a handle whose word is null,
    // and both must give the same results.
    for (std::uint32_t handle_word : {0u, 1u}) {
        SCOPED_TRACE(handle_word);
        if (handle_word == 0) store_u32(ram, kInfo + 0x08, 0);
        else store_u32(ram, kHandle, 0);  // a handle whose body is gone
        operands = {vec(1, 2, 3), num(2), num(3)};
        // These three handlers still move past their operands, which keeps the script in step: 8
        // bytes for one token, 24 for three.
        EXPECT_EQ(run(func_8005415C, 57), kOps + 8);
        EXPECT_EQ(run(func_80053E34, 78), kOps + 8);
        EXPECT_EQ(run(func_80054080, 85), kOps + 24);
        // The number and scale handlers return the token unchanged instead, and evaluate nothing.
        EXPECT_EQ(run(func_800542F4, 58), kOps);
        EXPECT_EQ(evaluated, 0);
        EXPECT_EQ(run(func_8005485C, 87), kOps);
        EXPECT_EQ(evaluated, 0);
        // Both links are restored, so that the second round tests the empty handle alone.
        store_u32(ram, kInfo + 0x08, kHandle);
        store_u32(ram, kHandle, kBody);
    }
    EXPECT_EQ(load_u32(ram, kBody + 0x08), 0u);
}

}  // namespace
