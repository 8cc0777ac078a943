// The script commands that switch single flags of an object and write its level-gated fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvoed/funcs.hpp"

namespace {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

// The command id sits in the 8 bytes before the first operand, and operands are 8 bytes each. The
// handlers are given kOps, so they find the id by looking back from it.
constexpr std::uint32_t kCommand = 0x80110000u, kOps = kCommand + 8, kOwner = 0x80120000u, kInfo = 0x80121000u,
                        kOptions = 0x80122000u, kBlock = 0x80123000u, kModel = 0x80124000u;

// Runs one script command handler at a time against a small object: the owner's word at +4 leads
// to an info record, which points to the model, the options and the level block. Operand
// evaluation is replaced, so a test supplies plain values and learns from the returned address how
// many operands were consumed.
class FlagLevel : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    Doubles doubles;
    // Operand values for the current run, indexed by operand position.
    std::vector<std::uint32_t> words;
    int evaluated = 0;

    void SetUp() override {
        store_u32(ram, kOwner + 0x04, kInfo);
        store_u32(ram, kInfo + 0x00, kModel);
        store_u32(ram, kInfo + 0x04, kOptions);
        store_u32(ram, kInfo + 0x14, kBlock);
        TARVO_REPLACE(doubles, func_8004A530, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        TARVO_REPLACE(doubles, func_80050C18, [](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a2), reg_u32(c, a1));
        });
        // Finds the operand's value by its distance from kOps and returns the address of the next
        // one. The remaining words are fixed at 2.0f, 3.0f and 6, so a vector operand reads as
        // (value, 2, 3). Evaluating more operands than the test supplied fails the assertion.
        TARVO_REPLACE(doubles, func_80044120, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t tok = reg_u32(c, a1), val = reg_u32(c, a2);
            const std::size_t i = (tok - kOps) / 8;
            ASSERT_LT(i, words.size());
            store_u32(r, val, words[i]);
            store_u32(r, val + 4, 0x40000000u);
            store_u32(r, val + 8, 0x40400000u);
            store_u32(r, val + 12, 6);
            ++evaluated;
            set_ret(c, tok + 8);
        });
        TARVO_REPLACE(doubles, func_80044600);
        TARVO_REPLACE(doubles, func_80029B30);
    }
    // Returns the handler's result, the address where the script continues: kOps + 8 * n after n
    // operands. The count of evaluations restarts here, so it describes the latest run only.
    std::uint32_t run(TranslatedFunc f, std::uint32_t id, std::vector<std::uint32_t> ops) {
        words = std::move(ops);
        evaluated = 0;
        store_u32(ram, kCommand, id);
        set_reg(&ctx, a0, kOwner);
        set_reg(&ctx, a1, kOps);
        set_reg(&ctx, a2, 0x80130000u);
        EXPECT_TRUE(call_checked(f, ram, &ctx));
        return ret_u32(&ctx);
    }
    std::uint32_t errors() const { return static_cast<std::uint32_t>(doubles.count("func_80044600")); }
};

// The handlers number bits differently. In the options word n means bit n - 1, so 1 gives 0x1, 3
// clears 0x4, and 0 wraps to bit 31. In the owner's word n is the bit itself modulo 32, so 33
// gives 0x2. func_80054B8C is inverted: a zero operand sets bit 0 and a nonzero one clears it.
TEST_F(FlagLevel, OptionAndFlagBits) {
    struct Case {
        TranslatedFunc f;
        std::uint32_t id, field;
        std::vector<std::uint32_t> ops;
        std::uint32_t before, after;
    };
    const Case cases[] = {
        {func_800517A8, 56, kOptions + 0x20, {1, 1}, 0, 0x1},
        {func_800517A8, 56, kOptions + 0x20, {0, 1}, 0, 0x80000000u},
        {func_800517A8, 56, kOptions + 0x20, {3, 0}, 0xFF, 0xFB},
        {func_80054950, 93, kOptions + 0x20, {2}, 0, 0x100},
        {func_80054950, 93, kOptions + 0x20, {0}, 0x101, 0x1},
        {func_800545B8, 1, kOwner + 0x30, {33, 1}, 0, 0x2},
        {func_800545B8, 1, kOwner + 0x30, {4, 0}, 0x1F, 0x0F},
        {func_80054B8C, 1, kOwner + 0x30, {0}, 0x10, 0x11},
        {func_80054B8C, 1, kOwner + 0x30, {7}, 0x11, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " " << c.ops[0]);
        store_u32(ram, c.field, c.before);
        EXPECT_EQ(run(c.f, c.id, c.ops), kOps + 8 * static_cast<std::uint32_t>(c.ops.size()));
        EXPECT_EQ(load_u32(ram, c.field), c.after);
    }
    // Other ids: 56's handler evaluates n only, 93's nothing.
    store_u32(ram, kOptions + 0x20, 0);
    EXPECT_EQ(run(func_800517A8, 57, {1, 1}), kOps + 8);
    EXPECT_EQ(run(func_80054950, 94, {1}), kOps);
    // Speaks for the id 94 run alone, since each run resets the count.
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(load_u32(ram, kOptions + 0x20), 0u);
}

// The value is written only when the command's level is at least the stored one, and the stored
// level then rises to it. Level 3 against 5 changes nothing, 5 is enough, and 9 also raises the
// level. Both operands are consumed even when the write is refused.
TEST_F(FlagLevel, LevelGatedValueByte) {
    struct Case {
        std::uint32_t level, want_level, want_value;
    };
    const Case cases[] = {{3, 5, 0}, {5, 5, 7}, {9, 9, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Restored for each case, because an accepted command may raise the level.
        store_u8(ram, kBlock + 0x65, 5);
        store_u8(ram, kBlock + 0x64, 0);
        EXPECT_EQ(run(func_800518F4, 73, {c.level, 7}), kOps + 16);
        EXPECT_EQ(load_u8(ram, kBlock + 0x65), c.want_level);
        EXPECT_EQ(load_u8(ram, kBlock + 0x64), c.want_value);
    }
}

TEST_F(FlagLevel, LevelGatedVectorSlots) {
    store_u8(ram, kBlock + 0x65, 1);
    // Level 4 beats the stored 1, and selector 1 writes the vector (1, 2, 3) at +0x50, leaving the
    // word at +0x44 alone.
    EXPECT_EQ(run(func_800518F4, 74, {4, 1, 0x3F800000u}), kOps + 24);
    EXPECT_EQ(load_f32(ram, kBlock + 0x50), 1.0f);
    EXPECT_EQ(load_f32(ram, kBlock + 0x58), 3.0f);
    EXPECT_EQ(load_u32(ram, kBlock + 0x44), 0u);
    // Selector 2: the level is raised, no vector written.
    EXPECT_EQ(run(func_800518F4, 74, {6, 2, 0x40A00000u}), kOps + 24);
    EXPECT_EQ(load_u8(ram, kBlock + 0x65), 6u);
    // Still 1.0 from the first command; the operand here was 5.0.
    EXPECT_EQ(load_f32(ram, kBlock + 0x50), 1.0f);
    EXPECT_EQ(load_u32(ram, kBlock + 0x44), 0u);
    // Other ids: the level and one more operand, nothing written; no block: nothing written.
    EXPECT_EQ(run(func_800518F4, 75, {9, 9}), kOps + 16);
    EXPECT_EQ(load_u8(ram, kBlock + 0x65), 6u);
    // Even without a block both operands must be consumed, or the script would continue in the
    // middle of this command.
    store_u32(ram, kInfo + 0x14, 0);
    EXPECT_EQ(run(func_800518F4, 73, {9, 9}), kOps + 16);
}

// Both handlers look at the low byte of the operand only. 0x20A reaches the model call as 0x0A,
// and 0x100 counts as zero and clears bit 0x08 of the block's byte at +0x42.
TEST_F(FlagLevel, ModelByteAndLevelBlockBit) {
    TARVO_REPLACE(doubles, func_8002F0CC);
    EXPECT_EQ(run(func_80054AF4, 96, {0x20A}), kOps + 8);
    const auto calls = doubles.calls_of("func_8002F0CC");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a[0], kModel);
    EXPECT_EQ(calls[0].a[1], 0x0Au) << "the low byte of the operand";
    EXPECT_EQ(run(func_80054A58, 95, {1}), kOps + 8);
    EXPECT_EQ(load_u8(ram, kBlock + 0x42), 0x08u);
    EXPECT_EQ(run(func_80054A58, 95, {0x100}), kOps + 8) << "only the low byte counts";
    EXPECT_EQ(load_u8(ram, kBlock + 0x42), 0u);
    EXPECT_EQ(errors(), 0u);
}

// A handler given an id it does not serve reports error 40, leaves the checked fields alone and
// still consumes its operand, so the script stays in step.
TEST_F(FlagLevel, UnservedIdsReportError40) {
    EXPECT_EQ(run(func_80054A58, 94, {1}), kOps + 8);
    EXPECT_EQ(run(func_80054AF4, 95, {1}), kOps + 8);
    EXPECT_EQ(run(func_800549F0, 1, {1}), kOps + 8);
    const auto calls = doubles.calls_of("func_80044600");
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& c : calls) {
        EXPECT_EQ(c.a[0], 40u);
        EXPECT_EQ(c.a[1], 0u);
    }
    EXPECT_EQ(load_u8(ram, kBlock + 0x42), 0u);
    EXPECT_EQ(load_u8(ram, kModel + 0xEA), 0u);
}

// This command has no operands, so the returned address is kOps for either id; only id 75 makes
// the call, with the owner and 0.
TEST_F(FlagLevel, BodyHoldClearedForId75Only) {
    EXPECT_EQ(run(func_800547E0, 75, {}), kOps);
    EXPECT_EQ(run(func_800547E0, 76, {}), kOps);
    const auto calls = doubles.calls_of("func_80029B30");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a[0], kOwner);
    EXPECT_EQ(calls[0].a[1], 0u);
}

}  // namespace
