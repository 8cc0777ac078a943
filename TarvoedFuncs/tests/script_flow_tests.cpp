// Control flow commands of the scripts: the cached span skip, the conditional statement, the
// skipping commands and the statement-list runner.
#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

// One 8-byte script token: the word is stored at +0, depth at +6 and kind at +7. The halfword at
// +4 has no member here; tokens() writes it as 0, because the code under test caches a span there.
struct Tok {
    std::uint32_t word;
    std::uint8_t depth, kind;
};

class FlowTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // The span end as the game's routine finds it: the first token shallower than the one
        // at a0, or the first token of kind 8.
        TARVO_REPLACE(doubles, func_80043E30, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t start = reg_u32(c, a0);
            const std::uint8_t d = load_u8(r, start + 6);
            // The scan begins at the token after a0, so the answer is at least a0 + 8, whatever
            // the first token's own kind is.
            std::uint32_t t = start + 8;
            while (load_u8(r, t + 6) >= d && load_u8(r, t + 7) != 8) t += 8;
            set_ret(c, t);
        });
    }
    // Lays out tokens from the command token on; answers the address of token i.
    void tokens(std::initializer_list<Tok> ts) {
        std::uint32_t a = kCommand;
        for (const Tok& t : ts) {
            store_u32(ram, a, t.word);
            store_u16(ram, a + 4, 0);
            store_u8(ram, a + 6, t.depth);
            store_u8(ram, a + 7, t.kind);
            a += 8;
        }
    }
    static constexpr std::uint32_t at(int i) { return kCommand + 8 * static_cast<std::uint32_t>(i); }
    // Conditional of form `form`: condition (token 1), then-marker (2), then-block (3, 4), then
    // optionally the else-marker (5) and the else-block (6), then the next statement.
    void conditional(std::uint32_t form, bool with_else, std::int32_t truth) {
        // Operands are keyed by token address, so those of an earlier case are dropped before the
        // stream is laid out again.
        operands.clear();
        if (with_else)
            tokens({{form, 1, 5}, {0, 2, 6}, {0, 1, 0}, {0, 2, 5}, {0, 3, 6}, {8, 1, 0}, {0, 2, 5}, {0, 1, 5}, {0, 0, 8}});
        else
            tokens({{form, 1, 5}, {0, 2, 6}, {0, 1, 0}, {0, 2, 5}, {0, 3, 6}, {0, 1, 5}, {0, 0, 8}});
        operands[at(1)] = int_op(truth);
    }
    // Runs the conditional on the stream laid out before. Whichever branch is taken, the command
    // must leave 0 as its value and 20 both as its tag and in v1; only the address of the next
    // token differs, and that is returned to the caller.
    std::uint32_t run_conditional() {
        const std::uint32_t next = run(func_8004F978);
        EXPECT_EQ(load_u32(ram, kValue), 0u);
        EXPECT_EQ(tag(), 20u);
        EXPECT_EQ(reg_u32(&ctx, v1), 20u);
        return next;
    }
};

TEST_F(FlowTest, SkipCachesTheSpanInItsOwner) {
    tokens({{3, 1, 5}, {0, 2, 6}, {0, 3, 6}, {0, 2, 6}, {0, 1, 5}});
    set_reg(&ctx, a0, at(0));
    set_reg(&ctx, a1, at(0));
    EXPECT_TRUE(call_checked(func_8004F894, ram, &ctx));
    EXPECT_EQ(ret_u32(&ctx), at(4));
    // The cache holds a number of tokens, not bytes: the span from token 0 to token 4 is 32 bytes,
    // stored as 4.
    EXPECT_EQ(load_u16(ram, at(0) + 4), 4u);
    // The second skip returns from the cache without a scan.
    store_u8(ram, at(2) + 6, 0);
    // Token 2 now has depth 0, so a fresh scan would stop there. Getting token 4 again, with the
    // scan still counted once, shows that the stored 4 was used.
    EXPECT_TRUE(call_checked(func_8004F894, ram, &ctx));
    EXPECT_EQ(ret_u32(&ctx), at(4));
    EXPECT_EQ(doubles.count("func_80043E30"), 1u);
}

TEST_F(FlowTest, SkipStopsAtTheEndOfTheList) {
    // Token 3 is deeper than everything before it, so the depth rule alone would run past it. Its
    // kind 8 is what ends the span.
    tokens({{3, 1, 5}, {0, 2, 6}, {0, 2, 6}, {0, 9, 8}, {0, 2, 6}});
    set_reg(&ctx, a1, kOps);
    run(func_8004F900);
    EXPECT_EQ(ret_u32(&ctx), at(3));
}

// Token 3 opens the then-block. A failed condition goes to token 6, inside the else-block, or
// without an else to token 5, the next statement. Form 1 is the inverted one: truth 0 enters the
// then-block and 5 counts as true, so it goes to the else.
TEST_F(FlowTest, ConditionalBranches) {
    const struct {
        std::uint32_t form;
        bool with_else;
        std::int32_t truth;
        int next;
    } cases[] = {
        {0, true, 1, 3},  {0, true, 0, 6},  {0, false, 0, 5}, {1, true, 0, 3},
        {1, true, 5, 6},  {2, true, 1, 3},  {5, false, 7, 3},
    };
    for (const auto& c : cases) {
        conditional(c.form, c.with_else, c.truth);
        EXPECT_EQ(run_conditional(), at(c.next)) << c.form << " " << c.with_else << " " << c.truth;
        EXPECT_EQ(evaluated(), std::vector<int>{0});
    }
}

// Forms 2 to 5 are each blocked by one bit of the byte at 0x800BF690, namely 1 << (form - 2): form
// 4 by bit value 4, form 5 by 8. The condition is true in every case, so landing on token 6 can
// only come from the block bit. Form 5 with 0x10 has no matching bit and evaluates as usual.
TEST_F(FlowTest, BlockBitsFailTheConditionWithoutEvaluatingIt) {
    const struct {
        std::uint32_t form;
        std::uint8_t bits;
        bool evaluated;
    } cases[] = {{2, 1, false}, {2, 2, true}, {3, 2, false}, {4, 4, false}, {5, 8, false}, {5, 0x10, true}};
    for (const auto& c : cases) {
        store_u8(ram, 0x800BF690u, c.bits);
        conditional(c.form, true, 1);
        EXPECT_EQ(run_conditional(), at(c.evaluated ? 3 : 6)) << c.form << " " << int(c.bits);
        EXPECT_EQ(evaluated().size(), c.evaluated ? 1u : 0u);
        if (!c.evaluated) {
            EXPECT_NE(load_u16(ram, at(1) + 4), 0u) << "the condition's span is cached in its first token";
        }
    }
}

TEST_F(FlowTest, FalseConditionBeforeTheEndOfTheList) {
    // The end token stands where the then-marker would be. A false condition must answer that
    // token itself and not step beyond it.
    tokens({{0, 1, 5}, {0, 2, 6}, {0, 1, 8}});
    operands[at(1)] = int_op(0);
    EXPECT_EQ(run_conditional(), at(2));
}

TEST_F(FlowTest, OtherFormsTakeTheCurrentWord) {
    // Form 9 has no condition of its own: the then-marker follows the command directly, and the
    // word already at kValue decides. A 1 enters the block at token 2, a 0 skips it to token 3.
    tokens({{9, 1, 5}, {0, 1, 0}, {0, 2, 5}, {0, 1, 5}});
    store_u32(ram, kValue, 1);
    EXPECT_EQ(run(func_8004F978), at(2)) << "the then-marker is at a1 itself";
    EXPECT_TRUE(evaluated().empty());
    store_u32(ram, kValue, 0);
    EXPECT_EQ(run(func_8004F978), at(3));
}

TEST_F(FlowTest, CommandSixSkipsOnlyWhileTheSwitchIsSet) {
    tokens({{6, 1, 5}, {0, 2, 6}, {0, 2, 6}, {0, 1, 5}});
    store_u32(ram, kValue + 12, 0x55);
    EXPECT_EQ(run(func_8004F920), kOps) << "switch clear";
    EXPECT_EQ(tag(), 20u);
    // 0x80 sets the top bit alone, so the switch has to be read as zero or nonzero, not by its
    // lowest bit.
    store_u8(ram, 0x800C05D1u, 0x80);
    EXPECT_EQ(run(func_8004F920), at(3));
    store_u32(ram, kCommand, 7);
    // Clears the span field, so that a count left by the skip above plays no part in the run with
    // id 7.
    store_u16(ram, kCommand + 4, 0);
    EXPECT_EQ(run(func_8004F920), kOps) << "another command id";
}

TEST_F(FlowTest, StatementListRunsThroughTheStatementLoop) {
    // The runner hands on its owner, operand address and value address unchanged, and both result
    // registers of the loop come back through it.
    TARVO_REPLACE(doubles, func_80044208, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), kOwner);
        EXPECT_EQ(reg_u32(c, a1), kOps);
        EXPECT_EQ(reg_u32(c, a2), kValue);
        set_ret(c, 0x80990000u);
        set_reg(c, v1, 20);
    });
    EXPECT_EQ(run(func_8004F8E4), 0x80990000u);
    EXPECT_EQ(reg_u32(&ctx, v1), 20u);
}

}  // namespace
