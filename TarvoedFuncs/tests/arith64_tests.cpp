// 64-bit integer arithmetic and the conversions between 64-bit integers and floating point.
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <random>

#include "libc_data.hpp"

namespace {
using namespace libc_test;

// Runs the 64-bit integer routines on register pairs and compares the results with host arithmetic
// or fixed values. Most integer operands go through call64, high word first, while multiplication
// and long division load their own registers because their layouts differ. Conversions from
// floating point take register 12 and return an integer pair; the reverse ones take a0 and a1. One
// context serves all calls in a test, so arguments are loaded again before each call.
class Arith64Test : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();

    // Splits x into a0:a1 and y into a2:a3, high word first, and joins v0:v1 the same way. The
    // check inside is an EXPECT because a googletest ASSERT cannot be used in a function that
    // returns a value.
    std::uint64_t call64(TranslatedFunc f, std::uint64_t x, std::uint64_t y) {
        set_reg(&ctx, a0, static_cast<std::uint32_t>(x >> 32));
        set_reg(&ctx, a1, static_cast<std::uint32_t>(x));
        set_reg(&ctx, a2, static_cast<std::uint32_t>(y >> 32));
        set_reg(&ctx, a3, static_cast<std::uint32_t>(y));
        EXPECT_TRUE(call_checked(f, ram, &ctx));
        return (static_cast<std::uint64_t>(reg_u32(&ctx, v0)) << 32) | reg_u32(&ctx, v1);
    }
};

TEST_F(Arith64Test, ThreeWayComparison) {
    struct Case {
        std::int32_t ah, al, bh, bl;
        std::uint32_t want;
    } cases[] = {{0, 5, 0, 7, 2}, {-1, 0, 0, 0, 0}, {1, static_cast<std::int32_t>(0x80000000u), 0, 0, 0},
                 {1, 5, 0, 3, 1}, {1, 3, 0, 3, 2}, {0, 0, 0, 0, 2}, {0, 0, -1, 0, 2}, {0, 1, -1, 2, 0}};
    for (const Case& c : cases) {
        // The low word passes through an unsigned 32-bit cast so that it is not sign-extended:
        // 0x80000000 would otherwise become 0xFFFFFFFF80000000 and overwrite the high half in the
        // OR.
        const std::uint64_t x = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.ah)) << 32) | static_cast<std::uint32_t>(c.al);
        const std::uint64_t y = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.bh)) << 32) | static_cast<std::uint32_t>(c.bl);
        // The answer is a single word, so the pair joined by call64 is dropped.
        call64(func_80016F90, x, y);
        EXPECT_EQ(ret_u32(&ctx), c.want) << c.ah << ":" << c.al << " vs " << c.bh << ":" << c.bl;
    }
}

// Here a0 and a2 hold the low words, the reverse of call64, yet the product still comes back with
// its high word in v0. Host unsigned multiplication wraps modulo 2^64, which is the expected
// result on overflow.
TEST_F(Arith64Test, MultiplyTakesLowWordsFirst) {
    std::mt19937_64 rng(1);
    for (int i = 0; i < 200; ++i) {
        const std::uint64_t x = rng(), y = rng();
        set_reg(&ctx, a0, static_cast<std::uint32_t>(x));
        set_reg(&ctx, a1, static_cast<std::uint32_t>(x >> 32));
        set_reg(&ctx, a2, static_cast<std::uint32_t>(y));
        set_reg(&ctx, a3, static_cast<std::uint32_t>(y >> 32));
        ASSERT_TRUE(call_checked(func_80017004, ram, &ctx));
        EXPECT_EQ((static_cast<std::uint64_t>(reg_u32(&ctx, v0)) << 32) | reg_u32(&ctx, v1), x * y);
    }
}

// Covers the unsigned quotient, unsigned remainder and signed quotient. 0x100000000 is 3 *
// 0x55555555 + 1, so a 32-bit quotient comes from a dividend with a nonzero high word. Signed
// division truncates toward zero: -7 / 2 is -3, not -4.
TEST_F(Arith64Test, DivisionEdgeCases) {
    EXPECT_EQ(call64(func_80017370, 0x100000000ull, 3), 0x55555555ull);
    EXPECT_EQ(call64(func_80017390, 0x100000000ull, 3), 1ull);
    EXPECT_EQ(static_cast<std::int64_t>(call64(func_80017200, static_cast<std::uint64_t>(-7ll), 2)), -3);
    EXPECT_EQ(static_cast<std::int64_t>(call64(func_80017200, 7, static_cast<std::uint64_t>(-2ll))), -3);
    EXPECT_EQ(static_cast<std::int64_t>(call64(func_80017200, static_cast<std::uint64_t>(-7ll), static_cast<std::uint64_t>(-2ll))), 3);
    // From here the divisor itself needs more than 32 bits, which a division by a single word
    // cannot handle.
    EXPECT_EQ(call64(func_80017370, 5, 0x100000000ull), 0u);
    EXPECT_EQ(call64(func_80017390, 5, 0x100000000ull), 5u);
    EXPECT_EQ(call64(func_80017370, 0x300000000ull, 0x300000000ull), 1u);
    EXPECT_EQ(call64(func_80017390, 0x300000000ull, 0x300000000ull), 0u);
}

TEST_F(Arith64Test, DivisionMatchesHostOnRandomOperands) {
    std::mt19937_64 rng(2);
    for (int i = 0; i < 2000; ++i) {
        // The random shifts vary the operand sizes, so one-word and two-word values both turn up;
        // without them nearly every operand would fill both words.
        std::uint64_t x = rng() >> (rng() % 64), y = rng() >> (rng() % 64);
        if (y == 0) y = 1;
        ASSERT_EQ(call64(func_80017370, x, y), x / y) << x << " / " << y;
        ASSERT_EQ(call64(func_80017390, x, y), x % y) << x << " % " << y;
        // Bits 0 and 1 of i flip the two signs independently, giving four combinations in every
        // four rounds.
        const std::int64_t sx = static_cast<std::int64_t>(x) * ((i & 1) ? -1 : 1);
        const std::int64_t sy = static_cast<std::int64_t>(y) * ((i & 2) ? -1 : 1);
        // The minimum divided by -1 does not fit in 64 bits and is undefined on the host, so this
        // dividend is left out.
        if (sx == std::numeric_limits<std::int64_t>::min()) continue;
        ASSERT_EQ(static_cast<std::int64_t>(call64(func_80017200, static_cast<std::uint64_t>(sx), static_cast<std::uint64_t>(sy))), sx / sy);
    }
}

// The divisor is one word in a3, and a2 is not set. 0x712345678 is 30370190968, so the quotient is
// 30370190 in v0:v1 and the remainder 968 is in t1.
TEST_F(Arith64Test, LongDivisionLeavesTheRemainderInT1) {
    set_reg(&ctx, a0, 7);
    set_reg(&ctx, a1, 0x12345678);
    set_reg(&ctx, a3, 1000);
    ASSERT_TRUE(call_checked(func_80017134, ram, &ctx));
    const std::uint64_t n = 0x712345678ull;
    EXPECT_EQ((static_cast<std::uint64_t>(reg_u32(&ctx, v0)) << 32) | reg_u32(&ctx, v1), n / 1000);
    EXPECT_EQ(reg_u32(&ctx, t1), n % 1000);
}

// All three entry points stop at the same address, 0xC past the start of func_80017134, so a zero
// divisor is caught in that shared long division.
TEST_F(Arith64Test, DivisionByZeroBreaks) {
    EXPECT_BREAK_AT(call64(func_80017370, 5, 0), "0x80017140");
    EXPECT_BREAK_AT(call64(func_80017200, 5, 0), "0x80017140");
    EXPECT_BREAK_AT(call64(func_80017390, 5, 0), "0x80017140");
}

// Fractions are cut toward zero, so -2.9 gives -2. Values out of range and infinity give the
// smallest 64-bit integer. The literal 9007199254740993.0 is 2^53 + 1, which a double cannot hold,
// so the argument is already 2^53 before the call.
TEST_F(Arith64Test, DoubleToInt64Truncates) {
    struct Case {
        double x;
        std::int64_t want;
    } cases[] = {{-2.9, -2}, {2.9, 2}, {0.99, 0}, {-0.5, 0}, {1e30, std::numeric_limits<std::int64_t>::min()},
                 {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::min()},
                 {9007199254740993.0, 9007199254740992}, {-4611686018427387904.0, -4611686018427387904}};
    for (const Case& c : cases) {
        set_fpr_f64(&ctx, 12, c.x);
        ASSERT_TRUE(call_checked(func_800173D0, ram, &ctx));
        EXPECT_EQ(static_cast<std::int64_t>((static_cast<std::uint64_t>(reg_u32(&ctx, v0)) << 32) | reg_u32(&ctx, v1)), c.want) << c.x;
    }
}

// As with doubles, but 16777217.0f is already 2^24 as a float. The negative value is exactly
// -2^40, so its result needs a nontrivial high word.
TEST_F(Arith64Test, FloatToInt64Truncates) {
    struct Case {
        float x;
        std::int64_t want;
    } cases[] = {{-2.9f, -2}, {16777217.0f, 16777216}, {0.5f, 0}, {1e30f, std::numeric_limits<std::int64_t>::min()},
                 {-1099511627776.0f, -1099511627776}};
    for (const Case& c : cases) {
        set_fpr_f32(&ctx, 12, c.x);
        ASSERT_TRUE(call_checked(func_800175F0, ram, &ctx));
        EXPECT_EQ(static_cast<std::int64_t>((static_cast<std::uint64_t>(reg_u32(&ctx, v0)) << 32) | reg_u32(&ctx, v1)), c.want) << c.x;
    }
}

// Conversions to floating point truncate: host conversion with round-toward-zero is the model.
TEST_F(Arith64Test, Int64ToFloatingPointDropsLowBits) {
    // Clears the magnitude's bits below its top 53, after which the cast is exact and host
    // rounding has no effect. 0x0020000000000001 is 54 bits long, so one bit is dropped and 2^53
    // remains. Negating as unsigned lets the minimum value work, and max keeps the shift at 0 for
    // short values and zero.
    auto trunc_d = [](std::int64_t v) {
        const std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        const int drop = std::max(0, 64 - std::countl_zero(m) - 53);
        const double d = static_cast<double>((m >> drop) << drop);
        return v < 0 ? -d : d;
    };
    // Same model with the 24 significant bits of a float: 16777217 has 25 bits, loses one and
    // becomes 16777216.
    auto trunc_f = [](std::int64_t v) {
        const std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        const int drop = std::max(0, 64 - std::countl_zero(m) - 24);
        const float f = static_cast<float>((m >> drop) << drop);
        return v < 0 ? -f : f;
    };
    std::vector<std::int64_t> values = {0, 1, -1, 0x0020000000000001ll, std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max(), 16777217, -16777217};
    std::mt19937_64 rng(3);
    // Shifting a signed value keeps its sign, so the samples cover both signs and many lengths.
    for (int i = 0; i < 500; ++i) values.push_back(static_cast<std::int64_t>(rng()) >> (rng() % 63));
    for (std::int64_t v : values) {
        set_reg(&ctx, a0, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
        set_reg(&ctx, a1, static_cast<std::uint32_t>(v));
        ASSERT_TRUE(call_checked(func_800174F0, ram, &ctx));
        EXPECT_EQ(ret_f64(&ctx), trunc_d(v)) << v;
        // Loaded again because the first conversion may have changed the argument registers.
        set_reg(&ctx, a0, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
        set_reg(&ctx, a1, static_cast<std::uint32_t>(v));
        ASSERT_TRUE(call_checked(func_800176E0, ram, &ctx));
        EXPECT_EQ(ret_f32(&ctx), trunc_f(v)) << v;
    }
    // Checks 2^53 + 1 against a written-out result, independent of the trunc_d model.
    set_reg(&ctx, a0, 0x00200000u);
    set_reg(&ctx, a1, 1);
    ASSERT_TRUE(call_checked(func_800174F0, ram, &ctx));
    EXPECT_EQ(ret_f64(&ctx), 9007199254740992.0);
}

}  // namespace
