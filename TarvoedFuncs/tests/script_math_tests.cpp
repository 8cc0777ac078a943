// Numeric functions and arithmetic operators of the scripts.
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

#include <unistd.h>

#include "script_cmd_fixture.hpp"

namespace {
using namespace script_test;

class MathTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Works in place on two values in guest memory, with the kind at offset 12. When exactly
        // one is a float, the other's integer is rewritten as a float; the answer is 1 if either
        // was a float. For 1 and 0.5f the first word becomes 1.0f and the answer is 1. Two
        // integers stay untouched and give 0.
        TARVO_REPLACE(doubles, func_80045BF4, [](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t p = reg_u32(c, a0), q = reg_u32(c, a1);
            const bool fp = load_u32(r, p + 12) == 8, fq = load_u32(r, q + 12) == 8;
            if (fp && !fq) store_f32(r, q, static_cast<float>(load_s32(r, q)));
            if (fq && !fp) store_f32(r, p, static_cast<float>(load_s32(r, p)));
            set_ret(c, fp || fq ? 1 : 0);
        });
    }
    // Clears the operand map before building the command, so entries of an earlier, longer command
    // cannot linger. The tag must also come back in v1, and only the first result word is handed
    // back.
    Operand compute(TranslatedFunc f, std::uint32_t id, std::initializer_list<Operand> ops, std::uint32_t next) {
        operands.clear();
        command(id, ops);
        EXPECT_EQ(run(f), kOps + next) << id;
        EXPECT_EQ(reg_u32(&ctx, v1), tag()) << id;
        return {load_u32(ram, kValue), 0, 0, tag()};
    }
    // The result word is reinterpreted as float bits, not converted, which is why the tag is
    // checked first.
    float fcompute(std::uint32_t id, std::initializer_list<Operand> ops, std::uint32_t next) {
        const Operand r = compute(func_8004E6C8, id, ops, next);
        EXPECT_EQ(r.tag, 8u);
        return std::bit_cast<float>(r.x);
    }
};

TEST_F(MathTest, ArithmeticOperators) {
    // A normal float five steps above the smallest one, 2^-126. Its reciprocal would still be
    // finite, yet the division cases expect integer 0 for it, just as for a zero divisor.
    const float tiny = std::bit_cast<float>(0x00800005u);
    // Ops 0 to 3 add, subtract, multiply and divide. Integers wrap: 0x7FFFFFFF + 1 gives
    // INT32_MIN, and 0x10000 * 0x10000 keeps the low 32 bits, 0. Division truncates toward zero,
    // so -7 / 2 is -3 and not -4. One float operand makes the result a float, and the unknown op 5
    // passes both operands and yields integer 0.
    const struct {
        std::uint32_t op;
        Operand l, r, want;
    } cases[] = {
        {0, int_op(0x7FFFFFFF), int_op(1), int_op(INT32_MIN)},
        {1, int_op(3), int_op(5), int_op(-2)},
        {2, int_op(0x10000), int_op(0x10000), int_op(0)},
        {3, int_op(7), int_op(2), int_op(3)},
        {3, int_op(-7), int_op(2), int_op(-3)},
        {3, int_op(7), int_op(0), int_op(0)},
        {0, int_op(1), float_op(0.5f), float_op(1.5f)},
        {2, float_op(1.5f), int_op(2), float_op(3.0f)},
        {3, float_op(1.0f), float_op(tiny), int_op(0)},
        {3, float_op(1.0f), float_op(-tiny), int_op(0)},
        {3, float_op(3.0f), float_op(2.0f), float_op(1.5f)},
        {5, int_op(3), int_op(2), int_op(0)},
    };
    for (const auto& c : cases) {
        const Operand r = compute(func_8004FAC0, c.op, {c.l, c.r}, 16);
        EXPECT_EQ(r.x, c.want.x) << c.op << " " << c.l.x << " " << c.r.x;
        EXPECT_EQ(r.tag, c.want.tag) << c.op << " " << c.l.x << " " << c.r.x;
    }
}

TEST_F(MathTest, NegationIsZeroMinusTheOperand) {
    Operand r = compute(func_8004FAC0, 4, {int_op(5)}, 8);
    EXPECT_EQ(static_cast<std::int32_t>(r.x), -5);
    EXPECT_EQ(r.tag, 6u);
    r = compute(func_8004FAC0, 4, {float_op(2.0f)}, 8);
    EXPECT_EQ(std::bit_cast<float>(r.x), -2.0f);
    EXPECT_EQ(r.tag, 8u);
}

// A zero on the left settles a product or quotient, so operand 1 is passed over but still counted
// in the advance of 16. The result is the left operand itself, with its tag and, for -0.0f, its
// sign bit.
TEST_F(MathTest, ZeroTimesAnythingLeavesItUnevaluated) {
    for (auto [op, left] : {std::pair{2u, int_op(0)}, {3u, int_op(0)}, {2u, float_op(-0.0f)}}) {
        const Operand r = compute(func_8004FAC0, op, {left, int_op(9)}, 16);
        EXPECT_EQ(evaluated(), std::vector<int>{0});
        EXPECT_EQ(skipped(), std::vector<int>{1});
        EXPECT_EQ(r.x, left.x);
        EXPECT_EQ(r.tag, left.tag);
    }
}

// The quotient 2^31 does not fit in 32 bits. The translated function ends the process there, so
// the registers are loaded by hand and only the call runs inside the exit test.
TEST_F(MathTest, IntegerDivisionOverflowStopsAtTheGamesBreak) {
    command(3, {int_op(INT32_MIN), int_op(-1)});
    set_reg(&ctx, a0, kOwner);
    set_reg(&ctx, a1, kOps);
    set_reg(&ctx, a2, kValue);
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            func_8004FAC0(ram, &ctx);
        },
        ::testing::ExitedWithCode(1), "Encountered break at original vram 0x8004FD2C");
}

TEST_F(MathTest, AbsoluteValue) {
    for (auto [op, want] : {std::pair{float_op(-2.5f), 2.5f}, {int_op(-3), 3.0f}, {float_op(-0.0f), 0.0f}}) {
        const Operand r = compute(func_8004E650, 1, {op}, 8);
        // Compares bits, because == would accept -0.0f where +0.0f is wanted.
        EXPECT_EQ(r.x, std::bit_cast<std::uint32_t>(want));
        EXPECT_EQ(r.tag, 8u);
    }
}

TEST_F(MathTest, TrigonometryGoesThroughTheGamesRoutines) {
    std::vector<float> args;
    TARVO_REPLACE(doubles, func_80003B30, [&](std::uint8_t*, cpu_context* c) { args.push_back(fpr_f32(c, 12)); set_ret_f32(c, 0.25f); });
    TARVO_REPLACE(doubles, func_80003660, [&](std::uint8_t*, cpu_context* c) { args.push_back(fpr_f32(c, 12)); set_ret_f32(c, 0.75f); });
    EXPECT_EQ(fcompute(15, {int_op(90)}, 8), 0.25f);
    EXPECT_EQ(fcompute(16, {float_op(90.0f)}, 8), 0.75f);
    // The argument arrives in f12 already multiplied: 90 becomes about 1.5708, in radians. The
    // integer and the float operand must give the same product.
    const float product = 90.0f * std::bit_cast<float>(0x3C8EFA35u);
    EXPECT_EQ(args, (std::vector<float>{product, product}));
}

// Ids 19 and 20 pick the smaller and the larger operand; a NaN on the left loses to 5 in both. Id
// 23 gives the sign as -1 or 1, with 0 for NaN, and 21 and 30 hand back 7 as a float.
TEST_F(MathTest, NumericFunctions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(fcompute(17, {int_op(-3)}, 8), 9.0f);
    EXPECT_EQ(fcompute(18, {float_op(2.25f)}, 8), 1.5f);
    EXPECT_EQ(fcompute(19, {int_op(3), int_op(5)}, 16), 3.0f);
    EXPECT_EQ(fcompute(19, {float_op(nan), int_op(5)}, 16), 5.0f);
    EXPECT_EQ(fcompute(20, {int_op(3), int_op(5)}, 16), 5.0f);
    EXPECT_EQ(fcompute(20, {float_op(nan), int_op(5)}, 16), 5.0f);
    EXPECT_EQ(fcompute(21, {int_op(7)}, 8), 7.0f);
    EXPECT_EQ(fcompute(30, {int_op(7)}, 8), 7.0f);
    EXPECT_EQ(fcompute(23, {float_op(-0.1f)}, 8), -1.0f);
    EXPECT_EQ(fcompute(23, {int_op(4)}, 8), 1.0f);
    EXPECT_EQ(fcompute(23, {float_op(nan)}, 8), 0.0f);
}

TEST_F(MathTest, SquareRootOfANegativeTakesTheGamesRoot) {
    // The answer 123 is no root of anything here, so seeing it in the result proves that the
    // routine's return value was passed on.
    TARVO_REPLACE(doubles, func_80003650, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(fpr_f32(c, 12), -1.0f);
        set_ret_f32(c, 123.0f);
    });
    EXPECT_EQ(fcompute(18, {int_op(-1)}, 8), 123.0f);
}

// Operands are value, lower and upper bound. For -5 the lower bound already decides, so operand 2
// is skipped, while the advance stays 24.
TEST_F(MathTest, ClampPassesOverTheUpperBoundBelowTheLowerOne) {
    EXPECT_EQ(fcompute(22, {int_op(-5), int_op(0), int_op(10)}, 24), 0.0f);
    EXPECT_EQ(skipped(), std::vector<int>{2});
    EXPECT_EQ(fcompute(22, {int_op(15), int_op(0), int_op(10)}, 24), 10.0f);
    EXPECT_EQ(fcompute(22, {int_op(5), int_op(0), int_op(10)}, 24), 5.0f);
    EXPECT_TRUE(skipped().empty());
}

TEST_F(MathTest, Wrap) {
    // The upper bound is exclusive, so 360 wraps to 0, and 725 needs two spans taken off to reach
    // 5. Near 1e30f neighbouring floats lie far more than 1 apart, so subtracting the span changes
    // nothing; the value is expected back as it is.
    const struct {
        Operand x;
        float lo, hi, want;
    } cases[] = {{int_op(370), 0, 360, 10}, {int_op(-10), 0, 360, 350}, {int_op(360), 0, 360, 0}, {int_op(725), 0, 360, 5},
                 {int_op(5), 0, 360, 5},    {float_op(1e30f), 0, 1, 1e30f},
                 // An empty or reversed span ends at once with the lower bound.
                 {int_op(50), 10, 10, 10}, {int_op(5), 10, 10, 10}, {int_op(50), 20, 10, 20}, {int_op(-50), 20, 10, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(fcompute(24, {c.x, float_op(c.lo), float_op(c.hi)}, 24), c.want) << c.x.x << " in " << c.lo << ".." << c.hi;
}

TEST_F(MathTest, ApproachOverTheFramesSteps) {
    store_f32(ram, 0x800E1C14u, 1.0f / 60.0f);
    store_f64(ram, 0x800C6C18u, 4294967296.0);
    const struct {
        std::uint32_t elapsed;
        float want;  // (a - c) * b^n + c with a = 10, b = 0.5, c = 2
    } cases[] = {{17, 2 + 8 * 0.5f}, {33, 2 + 8 * 0.25f}, {83, 2 + 8 * 0.03125f}, {0, 2 + 8 * 0.015625f},
                 {120, 2 + 8 * 0.015625f}};
    for (const auto& c : cases) {
        store_u32(ram, 0x800E1C0Cu, c.elapsed);
        const Operand r = compute(func_8004F154, 1, {int_op(10), float_op(0.5f), int_op(2)}, 24);
        EXPECT_FLOAT_EQ(std::bit_cast<float>(r.x), c.want) << c.elapsed;
        EXPECT_EQ(r.tag, 8u);
    }
}

// Id 33 gives the distance without sign: clock 1000 against 400 is 600, and against 1500 it is
// 500.
TEST_F(MathTest, CounterDistance) {
    store_u32(ram, 0x800E1BC4u, 1000);
    Operand r = compute(func_8004F310, 33, {int_op(400)}, 8);
    EXPECT_EQ(r.x, 600u);
    EXPECT_EQ(r.tag, 7u);
    r = compute(func_8004F310, 33, {int_op(1500)}, 8);
    EXPECT_EQ(r.x, 500u) << "operand above the clock";
    // Id 32 answers the clock itself. The operand in the list is neither evaluated nor passed, so
    // the returned address is still kOps.
    r = compute(func_8004F310, 32, {int_op(1500)}, 0);
    EXPECT_EQ(r.x, 1000u);
    EXPECT_TRUE(evaluated().empty());
}

}  // namespace
