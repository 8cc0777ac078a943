/*
 * Checks the rules translated console code relies on: what integer, float and unaligned memory
 * operations leave in registers and RAM, where arguments and stack frames lie, and how calls and
 * fatal stops behave. Tests that need state build their own ConsoleRam and cpu_context, so none
 * carries over. Registers are 64 bits wide and 32-bit results are expected sign-extended, hence
 * the many values starting with 0xFFFFFFFF. The call tests share a small caller and callee, and
 * Doubles swaps the callee for a limited scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <unistd.h>

#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"

using namespace tarvo;
using namespace tarvo::kit;
using tarvo::kit::testing::ConsoleRam;
using tarvo::kit::testing::Doubles;
using tarvo::kit::testing::make_context;

struct DivCase {
    const char* name;
    bool is_unsigned;
    std::uint32_t n, d;
    std::int64_t lo, hi;
};

TEST(KitIntegerRules, DivideAndMultiplyLeaveConsoleHiLo) {
    // `lo` is the quotient and `hi` the remainder. Signed quotients are cut toward zero and the
    // remainder takes the dividend's sign, so -7 / 2 gives -3 and -1. Plain C++ division leaves
    // 0x80000000 / -1 and a zero divisor undefined; here a zero divisor keeps the dividend in hi.
    const DivCase cases[] = {
        {"div 7 / -2", false, 7, static_cast<std::uint32_t>(-2), -3, 1},
        {"divu 0xFFFFFFFF / 2", true, 0xFFFFFFFFu, 2, 0x7FFFFFFF, 1},
        {"div 0x80000000 / -1", false, 0x80000000u, 0xFFFFFFFFu, static_cast<std::int64_t>(0xFFFFFFFF80000000ull), 0},
        {"div -7 / 2", false, static_cast<std::uint32_t>(-7), 2, -3, -1},
        {"div 5 / 0 (console result)", false, 5, 0, -1, 5},
        {"div -5 / 0 (console result)", false, static_cast<std::uint32_t>(-5), 0, 1, -5},
        {"divu 5 / 0 (console result)", true, 5, 0, -1, 5},
    };
    for (const auto& c : cases) {
        const HiLo r = c.is_unsigned ? divu(c.n, c.d) : div(c.n, c.d);
        EXPECT_EQ(r.lo, c.lo) << c.name;
        EXPECT_EQ(r.hi, c.hi) << c.name;
    }
    const HiLo m = multu(0xFFFFFFFFu, 0xFFFFFFFFu);
    // The product is 0xFFFFFFFE00000001; its upper word has the top bit set, so hi is
    // sign-extended even after an unsigned multiply.
    EXPECT_EQ(m.hi, static_cast<std::int64_t>(0xFFFFFFFFFFFFFFFEull));
    EXPECT_EQ(m.lo, 1);
    const HiLo s = mult(0xFFFFFFFFu, 0xFFFFFFFFu);  // -1 * -1
    EXPECT_EQ(s.hi, 0);
    EXPECT_EQ(s.lo, 1);
    const HiLo big = mult(0x7FFFFFFFu, 0x7FFFFFFFu);
    EXPECT_EQ(big.hi, 0x3FFFFFFF);
    EXPECT_EQ(big.lo, 1);
}

TEST(KitIntegerRules, ThirtyTwoBitResultsAreSignExtendedAndR0StaysZero) {
    cpu_context ctx = make_context();
    set_reg(&ctx, t0, 0x80000000u);
    EXPECT_EQ(ctx.r[t0], static_cast<std::int64_t>(0xFFFFFFFF80000000ull));
    set_reg_zext(&ctx, v0, 0x80000000u);
    EXPECT_EQ(ctx.r[v0], 0x80000000ll);
    set_reg(&ctx, zero, 5);
    set_reg64(&ctx, zero, 5);
    EXPECT_EQ(ctx.r[0], 0);
    // A 64-bit result is split with its upper word in v0 and its lower word in v1, each
    // sign-extended on its own.
    set_ret64(&ctx, 0x0000000180000000ull);
    EXPECT_EQ(ctx.r[v0], 1);
    EXPECT_EQ(ctx.r[v1], static_cast<std::int64_t>(0xFFFFFFFF80000000ull));
}

struct UnalignedCase {
    const char* name;
    std::uint32_t addr;
    std::uint32_t rt;
    std::uint32_t loaded;  // lwl/lwr result
};

TEST(KitMemoryRules, LwlLwrMergeTheUnalignedWord) {
    ConsoleRam ram;
    store_u32(ram, 0x80000000u, 0x11223344u);
    // lwl puts the bytes from the address to the end of its word at the top of the register. At +1
    // these are 22 33 44, and the old low byte DD stays.
    const UnalignedCase lwl_cases[] = {
        {"lwl +0", 0x80000000u, 0xAABBCCDDu, 0x11223344u},
        {"lwl +1", 0x80000001u, 0xAABBCCDDu, 0x223344DDu},
        {"lwl +2", 0x80000002u, 0xAABBCCDDu, 0x3344CCDDu},
        {"lwl +3", 0x80000003u, 0xAABBCCDDu, 0x44BBCCDDu},
    };
    for (const auto& c : lwl_cases) EXPECT_EQ(lwl(ram, c.addr, c.rt), c.loaded) << c.name;
    // lwr puts the bytes from the start of the word up to the address at the bottom. At +1 these
    // are 11 22, below the old AA BB.
    const UnalignedCase lwr_cases[] = {
        {"lwr +0", 0x80000000u, 0xAABBCCDDu, 0xAABBCC11u},
        {"lwr +1", 0x80000001u, 0xAABBCCDDu, 0xAABB1122u},
        {"lwr +2", 0x80000002u, 0xAABBCCDDu, 0xAA112233u},
        {"lwr +3", 0x80000003u, 0xAABBCCDDu, 0x11223344u},
    };
    for (const auto& c : lwr_cases) EXPECT_EQ(lwr(ram, c.addr, c.rt), c.loaded) << c.name;
}

TEST(KitMemoryRules, SwlSwrPairStoresAnUnalignedWord) {
    ConsoleRam ram;
    // Offset 0 stays within one word, the others spill into the second: at offset 1, swl writes DE
    // AD BE up to 0x80000103 and swr writes EF at 0x80000104.
    for (std::uint32_t off = 0; off < 4; ++off) {
        const std::uint32_t base = 0x80000100u + off;
        store_u32(ram, 0x80000100u, 0);
        store_u32(ram, 0x80000104u, 0);
        swl(ram, base, 0xDEADBEEFu);
        swr(ram, base + 3, 0xDEADBEEFu);
        EXPECT_EQ(load_u8(ram, base), 0xDE) << off;
        EXPECT_EQ(load_u8(ram, base + 1), 0xAD) << off;
        EXPECT_EQ(load_u8(ram, base + 2), 0xBE) << off;
        EXPECT_EQ(load_u8(ram, base + 3), 0xEF) << off;
        // And lwl/lwr read it back.
        EXPECT_EQ(lwr(ram, base + 3, lwl(ram, base, 0)), 0xDEADBEEFu) << off;
    }
}

TEST(KitFloatRules, TruncationGivesConsoleIntegers) {
    // Input out of the 32-bit range, NaN and infinity give the lowest integer, which is also the
    // true result for -2147483648, so the result alone does not show a failed conversion.
    const struct {
        double in;
        std::int32_t out;
    } cases[] = {
        {3.9, 3}, {-3.9, -3}, {3.0e9, std::numeric_limits<std::int32_t>::min()},
        {-3.0e9, std::numeric_limits<std::int32_t>::min()}, {2147483647.0, 2147483647}, {2147483648.0, std::numeric_limits<std::int32_t>::min()},
        {-2147483648.0, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trunc_w_d(c.in), c.out) << c.in;
        // 2147483647 is not a float: it rounds to 2^31, which is out of range.
        const float f = static_cast<float>(c.in);
        // Where the float equals the double, the same result is expected; otherwise the rounded
        // float goes through trunc_w_d. 3.9 becomes a slightly different float and still gives 3.
        // NaN is unequal to itself, so it takes the second path too.
        EXPECT_EQ(trunc_w_s(f), static_cast<double>(f) == c.in ? c.out : trunc_w_d(static_cast<double>(f))) << c.in;
    }
    EXPECT_EQ(cvt_w(2.5), 2);  // nearest even
    EXPECT_EQ(cvt_w(3.5f), 4);
}

TEST(KitFloatRules, ComparesFollowIeeeWithNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(c_lt(nan, 1.0f));
    EXPECT_FALSE(c_le(nan, 1.0f));
    EXPECT_FALSE(c_eq(nan, nan));
    EXPECT_TRUE(c_un(nan, 1.0f));
    EXPECT_TRUE(c_ult(nan, 1.0f));
    EXPECT_TRUE(c_ueq(1.0, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(c_lt(1.0f, 2.0f));
    EXPECT_FALSE(c_un(1.0f, 2.0f));
    // Compared as bits because a NaN equals nothing: the negation has to flip the sign bit and
    // leave the rest alone.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(neg_s(nan)) ^ std::bit_cast<std::uint32_t>(nan), 0x80000000u);
    EXPECT_EQ(abs_d(-0.0), 0.0);
    EXPECT_FALSE(std::signbit(abs_d(-0.0)));
}

TEST(KitArguments, StackArgumentsStartAtSpPlus0x10) {
    ConsoleRam ram;
    cpu_context ctx = make_context(0x80200000u);
    set_reg(&ctx, a2, 0x00000001u);
    set_reg(&ctx, a3, 0x80000000u);
    store_u32(ram, 0x80200010u, 0x12345678u);
    store_u32(ram, 0x80200014u, 0xFFFFFFFEu);
    // Arguments 0 to 3 are in a0 to a3; from 4 on they lie at sp + 4 * index, so 5 is at
    // 0x80200014.
    EXPECT_EQ(arg_u32(ram, &ctx, 4), 0x12345678u);
    EXPECT_EQ(arg_s32(ram, &ctx, 5), -2);
    // a2 and a3 are joined upper word first. set_reg() sign-extended a3, so its upper half must be
    // cut off or it would spoil the 1.
    EXPECT_EQ(arg_u64(ram, &ctx, 2), 0x0000000180000000ull);
    EXPECT_EQ(arg_u64(ram, &ctx, 4), 0x12345678FFFFFFFEull);
}

TEST(KitStackFrame, RestoresSpOnReturnAndOnException) {
    ConsoleRam ram;
    cpu_context ctx = make_context(0x80200000u);
    {
        // The frame lowers sp by its size and its destructor puts it back at the closing brace.
        // Offsets count from the lowered sp, so argument 4 goes to 0x801FFFD8 + 0x10.
        StackFrame frame(&ctx, 0x28);
        EXPECT_EQ(reg_u32(&ctx, sp), 0x801FFFD8u);
        EXPECT_EQ(frame.addr(0x18), 0x801FFFF0u);
        frame.set_arg(ram, 4, 77);
        EXPECT_EQ(load_u32(ram, 0x801FFFE8u), 77u);
    }
    EXPECT_EQ(reg_u32(&ctx, sp), 0x80200000u);
    try {
        StackFrame frame(&ctx, 0x40);
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ctx.r[sp], static_cast<std::int64_t>(static_cast<std::int32_t>(0x80200000u)));
}

// A small translated pair: the caller builds a local whose address it passes on.
TARVO_FUNC(kit_test_callee) {
    const std::uint32_t p = arg_u32(ctx, 0);
    store_u32(rdram, p, load_u32(rdram, p) + 1);
    set_ret(ctx, 0x55);
}
TARVO_FUNC(kit_test_caller) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t local = frame.addr(0x18);
    store_u32(rdram, local, arg_u32(ctx, 0));
    set_reg(ctx, a0, local);
    // Calling through call_func is what lets a double take the callee's place.
    call_func(kit_test_callee, rdram, ctx);
    set_ret(ctx, load_u32(rdram, local) + ret_u32(ctx));
}
TARVO_FUNC(kit_test_clobber) { set_reg(ctx, s0, 1); }

TEST(KitCalls, DirectCallThroughAFrameKeepsCalleeSavedRegisters) {
    ConsoleRam ram;
    cpu_context ctx = make_context(0x80200000u);
    set_reg(&ctx, a0, 10);
    EXPECT_TRUE(tarvo::kit::testing::call_checked(kit_test_caller, ram, &ctx));
    EXPECT_EQ(ret_u32(&ctx), 11u + 0x55u);
}

TEST(KitCalls, CheckedCallCatchesAClobberedSavedRegister) {
    ConsoleRam ram;
    cpu_context ctx = make_context();
    EXPECT_FALSE(tarvo::kit::testing::call_checked(kit_test_clobber, ram, &ctx));
}

TEST(KitCalls, DoublesReplaceCalleesForOneTestAndRecordArguments) {
    ConsoleRam ram;
    cpu_context ctx = make_context(0x80200000u);
    {
        Doubles doubles;
        TARVO_REPLACE(doubles, kit_test_callee, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        set_reg(&ctx, a0, 3);
        kit_test_caller(ram, &ctx);
        ASSERT_EQ(doubles.calls().size(), 1u);
        EXPECT_EQ(doubles.calls()[0].name, "kit_test_callee");
        EXPECT_EQ(doubles.calls()[0].a[0], 0x801FFFF8u);  // the caller's local
        // The double leaves RAM alone, so the local is still 3 and the call adds 1.
        EXPECT_EQ(ret_u32(&ctx), 3u + 1u);
    }
    // Outside the test's scope the real callee runs again.
    set_reg(&ctx, a0, 3);
    kit_test_caller(ram, &ctx);
    EXPECT_EQ(ret_u32(&ctx), 4u + 0x55u);
}

TEST(KitFatal, SwitchIndexPastTheTableEndsWithItsMessage) {
    // The first argument is a byte offset into 4-byte entries, the second the number of entries:
    // 12 is the last entry, index 3, and 16 is one past the end.
    EXPECT_EQ(jump_table_index(4 * 3, 4, "func_80001234", 0x80001250u, 0x8001C000u), 3u);
    EXPECT_EXIT(jump_table_index(4 * 4, 4, "func_80001234", 0x80001250u, 0x8001C000u), ::testing::ExitedWithCode(1), "");
}

TEST(KitFatal, MessagesGoToStdout) {
    // Death tests see stderr only; re-route stdout to stderr in the child to check the text.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            jump_table_index(4 * 4, 4, "func_80001234", 0x80001250u, 0x8001C000u);
        },
        ::testing::ExitedWithCode(1),
        "Switch-case out of bounds in func_80001234 at 0x80001250 for jump table at 0x8001C000\n");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            break_at(0x80004A2Cu);
        },
        ::testing::ExitedWithCode(1), "Encountered break at original vram 0x80004A2C\n");
}
