// Single- and double-precision math, the projection and fixed-point matrices, and the
// inverse trigonometry, on the constants and CORDIC tables planted as the game's data.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "libc_data.hpp"

namespace {
using namespace libc_test;

// Where the math functions leave their error code. The tests expect 33 (EDOM) for arguments
// outside a function's domain and 34 (ERANGE) for results too large to represent.
constexpr std::uint32_t kErrno = 0x80020930u;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs the translated math functions against planted constants and tables, and compares them with
// the host's library. Memory and context are new for each test but carry over between calls inside
// one.
class MathTest : public ::testing::Test {
protected:
    ConsoleRam ram;
    cpu_context ctx = make_context();
    void SetUp() override { plant_math_data(ram); }
    // Passes up to two doubles. A function that also stores a result needs its address put in a2
    // before this call.
    double d(TranslatedFunc f, double x, double y = 0.0) { return call_d(f, ram, &ctx, x, y); }
    std::uint32_t err() { return load_u32(ram, kErrno); }
    // Call this before the operation under test, so that a later err() cannot pick up a code left
    // by an earlier one.
    void clear_err() { store_u32(ram, kErrno, 0); }
};

TEST_F(MathTest, SinfAndCosfFollowTheHostClosely) {
    for (float x = -20.0f; x <= 20.0f; x += 0.0137f) {
        // The host works in double, so the tolerance has to cover the float rounding: floats just
        // below 1 are about 6e-8 apart, which makes 2e-7 roughly three steps.
        EXPECT_NEAR(call_f(func_80003B30, ram, &ctx, x), std::sin(static_cast<double>(x)), 2e-7) << x;
        EXPECT_NEAR(call_f(func_80003660, ram, &ctx, x), std::cos(static_cast<double>(x)), 2e-7) << x;
    }
}

TEST_F(MathTest, SinfAndCosfSpecialArguments) {
    // A tiny argument comes back unchanged, as sin(x) equals x to float precision there.
    EXPECT_EQ(call_f(func_80003B30, ram, &ctx, 1.0e-5f), 1.0e-5f);
    EXPECT_EQ(fpr_u32(&ctx, 0), std::bit_cast<std::uint32_t>(1.0e-5f));
    call_f(func_80003B30, ram, &ctx, 3.0e8f);
    // Arguments as large as 3.0e8 are not reduced: sine gives 0 and cosine gives 1. Comparing bits
    // also rules out -0.
    EXPECT_EQ(fpr_u32(&ctx, 0), 0x00000000u);
    call_f(func_80003660, ram, &ctx, 3.0e8f);
    EXPECT_EQ(fpr_u32(&ctx, 0), 0x3F800000u);
    call_f(func_80003B30, ram, &ctx, std::nanf(""));
    // NaN never compares equal to itself, so the test checks the bit pattern of the quiet NaN.
    EXPECT_EQ(fpr_u32(&ctx, 0), 0x7FC00000u);
    call_f(func_80003660, ram, &ctx, std::nanf(""));
    EXPECT_EQ(fpr_u32(&ctx, 0), 0x7FC00000u);
    EXPECT_EQ(call_f(func_80003650, ram, &ctx, 2.25f), 1.5f);
}

class PerspectiveTest : public MathTest {
protected:
    // Seven arguments: the first four go in a0 to a3, with floats as raw bits because an integer
    // argument comes first, and the last three go on the stack from sp + 0x10.
    void call(TranslatedFunc f, std::uint32_t dst, std::uint32_t norm, float fovy, float aspect, float near, float far,
              float scale) {
        set_reg(&ctx, a0, dst);
        set_reg(&ctx, a1, norm);
        set_reg(&ctx, a2, std::bit_cast<std::uint32_t>(fovy));
        set_reg(&ctx, a3, std::bit_cast<std::uint32_t>(aspect));
        const std::uint32_t s = reg_u32(&ctx, sp);
        store_f32(ram, s + 0x10, near);
        store_f32(ram, s + 0x14, far);
        store_f32(ram, s + 0x18, scale);
        // A failed assertion here returns from this helper only; the test itself goes on.
        ASSERT_TRUE(call_checked(f, ram, &ctx));
    }
};

TEST_F(PerspectiveTest, MatrixValuesAndNormalisation) {
    const std::uint32_t m = 0x80100000u, norm = 0x80100100u;
    call(func_800037B0, m, norm, 90.0f, 2.0f, 10.0f, 1000.0f, 1.0f);
    const double cot = 1.0;  // cot(45 degrees)
    auto at = [&](int i, int j) { return load_f32(ram, m + 16u * static_cast<std::uint32_t>(i) + 4u * static_cast<std::uint32_t>(j)); };
    EXPECT_NEAR(at(0, 0), cot / 2.0, 1e-6);
    EXPECT_NEAR(at(1, 1), cot, 1e-6);
    // (near + far) / (near - far), with near 10 and far 1000.
    EXPECT_FLOAT_EQ(at(2, 2), 1010.0f / -990.0f);
    EXPECT_EQ(at(2, 3), -1.0f);
    EXPECT_FLOAT_EQ(at(3, 2), 2.0f * 10.0f * 1000.0f / -990.0f);
    EXPECT_EQ(at(3, 3), 0.0f);
    EXPECT_EQ(at(0, 1), 0.0f);
    EXPECT_EQ(at(3, 0), 0.0f);
    EXPECT_EQ(load_u16(ram, norm), 129u);  // 131072 / 1010 = 129.77
    call(func_800037B0, m, norm, 60.0f, 1.0f, 0.5f, 1.0f, 2.0f);
    // 131072 / 1.5 is 87381, too big for 16 bits. The result is held at 0xFFFF; plain truncation
    // would have left 0x5555.
    EXPECT_EQ(load_u16(ram, norm), 0xFFFFu);
    EXPECT_EQ(at(2, 3), -2.0f);  // scaled
    // A null normalisation address stores nothing.
    store_u16(ram, norm, 0x1234);
    call(func_800037B0, m, 0, 60.0f, 1.0f, 10.0f, 1000.0f, 1.0f);
    EXPECT_EQ(load_u16(ram, norm), 0x1234u);
    // A huge near + far leaves a quotient of 0, which is stored as 1.
    call(func_800037B0, m, norm, 60.0f, 1.0f, 100000.0f, 200000.0f, 1.0f);
    // Here 131072 / 300000 is about 0.44.
    EXPECT_EQ(load_u16(ram, norm), 1u);
}

TEST_F(PerspectiveTest, FixedPointFormIsTheConvertedFloatMatrix) {
    const std::uint32_t mf = 0x80100000u, ml = 0x80100200u, want = 0x80100300u, norm = 0x80100100u;
    call(func_800037B0, mf, norm, 45.0f, 1.5f, 10.0f, 2000.0f, 1.0f);
    set_reg(&ctx, a0, mf);
    set_reg(&ctx, a1, want);
    // Converts the float matrix separately, so the fixed-point builder must match it in all 16
    // words and not just within a tolerance.
    ASSERT_TRUE(call_checked(func_8000C1F0, ram, &ctx));
    call(func_80003960, ml, norm, 45.0f, 1.5f, 10.0f, 2000.0f, 1.0f);
    for (std::uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(load_u32(ram, ml + i), load_u32(ram, want + i)) << i;
    // 131072 / 2010 is 65.2, cut to 65.
    EXPECT_EQ(load_u16(ram, norm), 65u);
}

TEST_F(MathTest, MatrixConversionsBetweenFloatAndFixed) {
    const std::uint32_t mf = 0x80100000u, ml = 0x80100100u, back = 0x80100200u;
    for (std::uint32_t i = 0; i < 16; ++i) store_f32(ram, mf + 4 * i, 0.0f);
    store_f32(ram, mf + 0, 1.5f);
    store_f32(ram, mf + 4, -1.5f);
    store_f32(ram, mf + 60, 0.25f);
    set_reg(&ctx, a0, mf);
    set_reg(&ctx, a1, ml);
    ASSERT_TRUE(call_checked(func_8000C1F0, ram, &ctx));
    // In 16.16 form 1.5 is 0x00018000 and -1.5 is 0xFFFE8000. The integer halves 0001 and FFFE
    // share the first word, and the fraction halves share the word 32 bytes later.
    EXPECT_EQ(load_u32(ram, ml + 0), 0x0001FFFEu);
    EXPECT_EQ(load_u32(ram, ml + 32), 0x80008000u);
    EXPECT_EQ(load_u32(ram, ml + 28), 0x00000000u);
    // The last element, 0.25, is 0x00004000. Its fraction is the low half of the final word, and
    // its integer half at byte 28 is 0.
    EXPECT_EQ(load_u32(ram, ml + 60), 0x00004000u);
    // The reverse conversion takes its destination in a0 and the fixed-point source in a1, the
    // opposite of the forward one.
    set_reg(&ctx, a0, back);
    set_reg(&ctx, a1, ml);
    ASSERT_TRUE(call_checked(func_8000C288, ram, &ctx));
    // Exact equality holds because the values used here fit in 16 fraction bits.
    for (std::uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(load_f32(ram, back + i), load_f32(ram, mf + i)) << i;
    // Identities: the float one, the fixed one, and the round trip.
    set_reg(&ctx, a0, mf);
    ASSERT_TRUE(call_checked(func_8000C330, ram, &ctx));
    set_reg(&ctx, a0, ml);
    ASSERT_TRUE(call_checked(func_8000C380, ram, &ctx));
    // Integer words pair neighbouring elements of a row; the fraction words are all 0.
    const std::uint32_t fixed_ident_rows[16] = {0x00010000u, 0, 0x00000001u, 0, 0, 0x00010000u, 0, 0x00000001u, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(load_u32(ram, ml + 4 * i), fixed_ident_rows[i]) << i;
    set_reg(&ctx, a0, back);
    set_reg(&ctx, a1, ml);
    ASSERT_TRUE(call_checked(func_8000C288, ram, &ctx));
    for (std::uint32_t i = 0; i < 4; ++i)
        for (std::uint32_t j = 0; j < 4; ++j) EXPECT_EQ(load_f32(ram, back + 16 * i + 4 * j), i == j ? 1.0f : 0.0f);
}

TEST_F(MathTest, OutOfRangeFixedConversionGivesTheTruncationMarker) {
    const std::uint32_t mf = 0x80100000u, ml = 0x80100100u;
    for (std::uint32_t i = 0; i < 16; ++i) store_f32(ram, mf + 4 * i, 0.0f);
    // 16.16 numbers stop just below 32768, so 40000 cannot be represented. The element becomes
    // 0x80000000, seen as 0x8000 in the integer word and 0 in the fraction word.
    store_f32(ram, mf, 40000.0f);
    set_reg(&ctx, a0, mf);
    set_reg(&ctx, a1, ml);
    ASSERT_TRUE(call_checked(func_8000C1F0, ram, &ctx));
    EXPECT_EQ(load_u32(ram, ml) >> 16, 0x8000u);
    EXPECT_EQ(load_u32(ram, ml + 32) >> 16, 0x0000u);
}

TEST_F(MathTest, DoubleSineCosineTangentByCordic) {
    for (double x = -30.0; x <= 30.0; x += 0.0731) {
        EXPECT_NEAR(d(func_800168D0, x), std::sin(x), 1e-13) << x;
        EXPECT_NEAR(d(func_800169B0, x), std::cos(x), 1e-13) << x;
        // Leaves out points close to the poles, where a tiny error in x changes the tangent
        // greatly; elsewhere the tolerance grows with the size of the result.
        if (std::fabs(std::cos(x)) > 1e-3) {
            EXPECT_NEAR(d(func_80016A48, x), std::tan(x), 1e-10 * (1 + std::fabs(std::tan(x)))) << x;
        }
    }
    EXPECT_EQ(d(func_800168D0, 1e-12), 1e-12);
    EXPECT_EQ(d(func_80016A48, -1e-12), -1e-12);
    // Both results of the CORDIC step at once.
    const std::uint32_t s = 0x80100000u, c = 0x80100008u;
    // The double goes in f12 and takes up the argument slots of a0 and a1, so the two result
    // addresses go in a2 and a3.
    set_fpr_f64(&ctx, 12, 0.5);
    set_reg(&ctx, a2, s);
    set_reg(&ctx, a3, c);
    ASSERT_TRUE(call_checked(func_800166B0, ram, &ctx));
    EXPECT_NEAR(load_f64(ram, s), std::sin(0.5), 1e-14);
    EXPECT_NEAR(load_f64(ram, c), std::cos(0.5), 1e-14);
}

TEST_F(MathTest, SquareRoot) {
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 rng(9);
    for (int i = 0; i < 2000; ++i) {
        // A mantissa from 1 up to 2 and an exponent from -300 to 299 cover a wide range, which is
        // why the check below is on the ratio and not the difference.
        const double x = std::ldexp(1.0 + static_cast<double>(rng() % 1000000) / 1e6, static_cast<int>(rng() % 600) - 300);
        const double r = d(func_80016B20, x);
        ASSERT_NEAR(r / std::sqrt(x), 1.0, 1e-14) << x;
    }
    EXPECT_EQ(d(func_80016B20, 4.0), 2.0);
    EXPECT_EQ(d(func_80016B20, 0.0), 0.0);
    // The largest double below 2 tests the top edge of the mantissa range.
    EXPECT_NEAR(d(func_80016B20, std::nextafter(2.0, 0.0)) / std::sqrt(2.0), 1.0, 1e-15);
    EXPECT_EQ(d(func_80016B20, kInf), kInf);
    clear_err();
    // A subnormal input is treated as 0 and reports no error.
    EXPECT_EQ(d(func_80016B20, 4.9e-320), 0.0);  // subnormal
    EXPECT_EQ(err(), 0u);
    // -0.0 counts as negative: the result compares equal to 0, but the domain error is set.
    EXPECT_EQ(d(func_80016B20, -0.0), 0.0);
    EXPECT_EQ(err(), 33u);
}

TEST_F(MathTest, ExponentialAndLogarithms) {
    // Compares the ratio, since exp(x) spans about 26 powers of ten over this range.
    for (double x = -30.0; x <= 30.0; x += 0.377) EXPECT_NEAR(d(func_800178E0, x) / std::exp(x), 1.0, 1e-13) << x;
    for (double x = 1e-6; x < 1e6; x *= 1.7) {
        EXPECT_NEAR(d(func_80017B60, x), std::log(x), 1e-13) << x;
        EXPECT_NEAR(d(func_80017C48, x), std::log10(x), 1e-13) << x;
    }
    EXPECT_EQ(d(func_800178E0, 0.0), 1.0);
    EXPECT_EQ(d(func_80017B60, 1.0), 0.0);
    clear_err();
    // Underflow quietly gives 0, whereas overflow below gives infinity and sets 34.
    EXPECT_EQ(d(func_800178E0, -1000.0), 0.0);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(d(func_800178E0, 709.782712893384), kInf);
    EXPECT_EQ(err(), 34u);
    // The log of the largest double is about 709.78, so 709.7 must still give a finite, accurate
    // result.
    EXPECT_NEAR(d(func_800178E0, 709.7) / std::exp(709.7), 1.0, 1e-13);
    clear_err();
    EXPECT_EQ(d(func_80017B60, 0.0), -kInf);
    EXPECT_EQ(err(), 34u);
    clear_err();
    // A negative argument gives 0 with a domain error, unlike 0 itself, which gives minus infinity
    // with a range error.
    EXPECT_EQ(d(func_80017B60, -1.0), 0.0);
    EXPECT_EQ(err(), 33u);
}

TEST_F(MathTest, ErrorReportBuildsItsRecordAndCallsTheHook) {
    Doubles doubles;
    std::vector<std::uint32_t> record;
    TARVO_REPLACE(doubles, func_80017C70, [&](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t rec = reg_u32(c, a0);
        // Copies the ten words while the hook is running, so the checks do not depend on the
        // record outliving the call.
        for (std::uint32_t i = 0; i < 10; ++i) record.push_back(load_u32(r, rec + 4 * i));
        // The hook returns 0, and the error code is still expected to be set afterwards.
        set_ret(c, 0);
    });
    clear_err();
    EXPECT_EQ(d(func_80016390, 0.0, -2.0), 0.0);
    EXPECT_EQ(err(), 33u);
    ASSERT_EQ(record.size(), 10u);
    EXPECT_EQ(record[0], 2u);
    EXPECT_EQ(record[1], 0x8001D0A0u);
    // Words 2 and 3 hold the first argument and words 4 and 5 the second, high word first.
    // Comparing bits also checks the sign of zero.
    EXPECT_EQ((static_cast<std::uint64_t>(record[2]) << 32) | record[3], std::bit_cast<std::uint64_t>(0.0));
    EXPECT_EQ((static_cast<std::uint64_t>(record[4]) << 32) | record[5], std::bit_cast<std::uint64_t>(-2.0));
    EXPECT_EQ(doubles.call_names(), std::vector<std::string>{"func_80017C70"});
}

TEST_F(MathTest, PowerCasesAndErrors) {
    EXPECT_NEAR(d(func_80016390, 2.0, 10.0), 1024.0, 1e-9);
    EXPECT_NEAR(d(func_80016390, -2.0, 3.0), -8.0, 1e-12);
    EXPECT_NEAR(d(func_80016390, -2.0, 2.0), 4.0, 1e-12);
    EXPECT_NEAR(d(func_80016390, 9.0, 0.5), 3.0, 1e-13);
    EXPECT_EQ(d(func_80016390, 1.0, 123.0), 1.0);
    EXPECT_EQ(d(func_80016390, 7.5, 1.0), 7.5);
    EXPECT_EQ(d(func_80016390, 0.0, 3.0), 0.0);
    clear_err();
    // Differs from the C library's pow, which returns 1 here: this one gives 0 and a domain error.
    EXPECT_EQ(d(func_80016390, 0.0, 0.0), 0.0);
    EXPECT_EQ(err(), 33u);
    clear_err();
    // A negative base is accepted with whole exponents, as above, but a third is not whole, so the
    // result is 0 with a domain error.
    EXPECT_EQ(d(func_80016390, -8.0, 1.0 / 3.0), 0.0);
    EXPECT_EQ(err(), 33u);
}

TEST_F(MathTest, MantissaExponentAndIntegralParts) {
    const std::uint32_t out = 0x80100000u;
    // Both parts keep the sign of x, as -2.75 shows. 4503599627370495.5 is 2^52 - 0.5, the largest
    // double that still has a fraction, and 1e300 is entirely whole.
    struct Case {
        double x, frac, whole;
    } cases[] = {{-2.75, -0.75, -2.0}, {0.5, 0.5, 0.0}, {123.25, 0.25, 123.0}, {1e300, 0.0, 1e300}, {1.0, 0.0, 1.0},
                 {4503599627370495.5, 0.5, 4503599627370495.0}};
    for (const Case& c : cases) {
        // Set again for each call, because the translated code may leave another value in a2.
        set_reg(&ctx, a2, out);
        EXPECT_EQ(d(func_80017C80, c.x), c.frac) << c.x;
        EXPECT_EQ(load_f64(ram, out), c.whole) << c.x;
    }
    set_reg(&ctx, a2, out);
    // 12 is 0.75 * 2^4 and -0.125 is -0.5 * 2^-2: the mantissa's size is at least 0.5 and below 1.
    // Zero gives 0 with exponent 0.
    EXPECT_EQ(d(func_80017DD0, 12.0), 0.75);
    EXPECT_EQ(load_s32(ram, out), 4);
    set_reg(&ctx, a2, out);
    EXPECT_EQ(d(func_80017DD0, -0.125), -0.5);
    EXPECT_EQ(load_s32(ram, out), -2);
    set_reg(&ctx, a2, out);
    EXPECT_EQ(d(func_80017DD0, 0.0), 0.0);
    EXPECT_EQ(load_s32(ram, out), 0);
}

TEST_F(MathTest, InverseTrigonometry) {
    for (double x = -50.0; x <= 50.0; x += 0.173) EXPECT_NEAR(d(func_80015C58, x), std::atan(x), 1e-14) << x;
    for (double x = -1.0; x <= 1.0; x += 0.0173) {
        EXPECT_NEAR(d(func_80015920, x), std::asin(x), 1e-13) << x;
        EXPECT_NEAR(d(func_800159F8, x), std::acos(x), 1e-13) << x;
    }
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    for (int i = 0; i < 500; ++i) {
        const double y = u(rng), x = u(rng);
        // y is the first argument, as in the host's atan2.
        EXPECT_NEAR(d(func_80015D70, y, x), std::atan2(y, x), 1e-13) << y << ", " << x;
    }
    EXPECT_EQ(d(func_80015C58, 1e-10), 1e-10);
    EXPECT_EQ(d(func_80015D70, 1.0, 0.0), kPi / 2);
    EXPECT_EQ(d(func_80015D70, -1.0, 0.0), -kPi / 2);
    EXPECT_EQ(d(func_80015D70, 0.0, -1.0), kPi);
    // The host's atan2 would give -pi here.
    EXPECT_EQ(d(func_80015D70, -0.0, -1.0), kPi);  // -0.0 compares equal to 0
    clear_err();
    // With both arguments 0 there is no angle, so the result is 0 with a domain error.
    EXPECT_EQ(d(func_80015D70, 0.0, 0.0), 0.0);
    EXPECT_EQ(err(), 33u);
    clear_err();
    // Just outside -1 to 1, where arcsine and arccosine are undefined.
    EXPECT_EQ(d(func_80015920, 1.0000001), 0.0);
    EXPECT_EQ(err(), 33u);
    clear_err();
    EXPECT_EQ(d(func_800159F8, -1.0000001), 0.0);
    EXPECT_EQ(err(), 33u);
}

TEST_F(MathTest, VectoringCordicStoresTheAngle) {
    const std::uint32_t out = 0x80100000u;
    const std::int64_t one = static_cast<std::int64_t>(1) << 60;
    // Each 64-bit argument takes a register pair, high word first, so 2^60 is passed as 0x10000000
    // and 0. The fifth word, the result address, goes on the stack.
    set_reg(&ctx, a0, static_cast<std::uint32_t>(static_cast<std::uint64_t>(one) >> 32));
    set_reg(&ctx, a1, 0);
    set_reg(&ctx, a2, static_cast<std::uint32_t>(static_cast<std::uint64_t>(one) >> 32));
    set_reg(&ctx, a3, 0);
    store_u32(ram, reg_u32(&ctx, sp) + 0x10, out);
    ASSERT_TRUE(call_checked(func_80015AA0, ram, &ctx));
    // Two equal components make an angle of 45 degrees, which is pi / 4.
    EXPECT_NEAR(load_f64(ram, out), kPi / 4, 1e-15);
}

}  // namespace
