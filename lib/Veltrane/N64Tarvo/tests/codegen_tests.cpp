// Translated MIPS run natively: results must match the console's.

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>

#include "jit_harness.hpp"
#include "mips_asm.hpp"
#include "n64tarvo/decoder.hpp"
#include "tarvo/kit.hpp"

using namespace mips;
using jit_test::Jit;
using jit_test::Program;
using jit_test::TestRam;

namespace {

class Codegen : public ::testing::Test {
protected:
    void SetUp() override { N64Tarvo::configure_decoder(); }
    // Guest writes to the FPU control register can change the host rounding mode, so it is put
    // back to nearest before the next test computes any floats.
    void TearDown() override { std::fesetround(FE_TONEAREST); }
};

// A 32-bit result sits sign-extended in a 64-bit MIPS register: sx(0x80000000) is
// 0xFFFFFFFF80000000, while a plain 0x80000000ll keeps its upper half clear. Expected values
// depend on using the right one.
std::int64_t sx(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// The nop fills the delay slot of jr ra. Branch tests rely on this layout too, since a branch that
// skips the rest of a body lands on the jr.
std::vector<std::uint32_t> with_return(std::vector<std::uint32_t> body) {
    body.push_back(jr(ra));
    body.push_back(nop);
    return body;
}

// ---------------------------------------------------------------------------------------
struct IntCase {
    const char* name;
    std::vector<std::uint32_t> body;
    // These fields share their names with the register constants, so in ctx.r[a0] = c.a0 the left
    // a0 is a register number and the right one is the value loaded into it.
    std::int64_t a0, a1;
    std::int64_t v0;
};

TEST_F(Codegen, IntegerOperationsWrapAndSignExtend) {
    // Variable shifts use only the low bits of the count: srav by 40 shifts by 40 & 31 = 8, so
    // 0x80000000 becomes 0xFF800000, and dsrav by 65 shifts by 65 & 63 = 1. Word operations ignore
    // the upper half of their input: for 0x17FFFFFFF, addiu adds 1 to 0x7FFFFFFF and sign-extends
    // 0x80000000. sltiu sign-extends its immediate first and then compares unsigned, so -1 means
    // the largest 64-bit value.
    const std::vector<IntCase> cases = {
        {"addu wraps to INT_MIN", {addu(v0, a0, a1)}, 0x7FFFFFFF, 1, sx(0x80000000)},
        {"add never traps", {add(v0, a0, a1)}, 0x7FFFFFFF, 1, sx(0x80000000)},
        {"addiu negative", {addiu(v0, a0, -1)}, 0, 0, -1},
        {"addiu uses low 32 bits", {addiu(v0, a0, 1)}, 0x17FFFFFFFll, 0, sx(0x80000000)},
        {"subu", {subu(v0, a0, a1)}, 0, 1, -1},
        {"negu", {subu(v0, zero, a0)}, 5, 0, -5},
        {"daddu is 64-bit", {daddu(v0, a0, a1)}, 0x7FFFFFFF, 1, 0x80000000ll},
        {"dsubu", {dsubu(v0, a0, a1)}, 0, 1, -1},
        {"daddiu", {daddiu(v0, a0, -2)}, 1, 0, -1},
        {"sll sign-extends", {sll(v0, a0, 31)}, 1, 0, sx(0x80000000)},
        {"srl of negative", {srl(v0, a0, 1)}, sx(0x80000000), 0, 0x40000000},
        {"srl 0 sign-extends", {srl(v0, a0, 0)}, 0x180000000ll, 0, sx(0x80000000)},
        {"sra", {sra(v0, a0, 4)}, sx(0x80000000), 0, sx(0xF8000000)},
        {"srav masks to 5 bits (40 -> 8)", {srav(v0, a0, a1)}, sx(0x80000000), 40, sx(0xFF800000)},
        {"srav 33 -> 1", {srav(v0, a0, a1)}, -8, 33, -4},
        {"sllv", {sllv(v0, a0, a1)}, 3, 33, 6},
        {"srlv", {srlv(v0, a0, a1)}, -1, 28, 0xF},
        {"dsrav 65 -> 1", {dsrav(v0, a0, a1)}, -8, 65, -4},
        {"dsllv", {dsllv(v0, a0, a1)}, 1, 63, std::numeric_limits<std::int64_t>::min()},
        {"dsrlv", {dsrlv(v0, a0, a1)}, -1, 60, 0xF},
        {"dsll32 by 4 is 36", {dsll32(v0, a0, 4)}, 1, 0, 1ll << 36},
        {"dsrl32", {dsrl32(v0, a0, 0)}, -1, 0, 0xFFFFFFFFll},
        {"dsra32", {dsra32(v0, a0, 0)}, std::numeric_limits<std::int64_t>::min(), 0, sx(0x80000000)},
        {"dsll", {dsll(v0, a0, 8)}, 0x1000000, 0, 0x100000000ll},
        {"dsrl", {dsrl(v0, a0, 4)}, -1, 0, 0x0FFFFFFFFFFFFFFFll},
        {"dsra", {dsra(v0, a0, 4)}, -256, 0, -16},
        {"slt signed", {slt(v0, a0, a1)}, -1, 0, 1},
        {"sltu unsigned", {sltu(v0, a0, a1)}, -1, 0, 0},
        {"slti", {slti(v0, a0, -1)}, -2, 0, 1},
        {"sltiu 0xFFFF compares with all ones", {sltiu(v0, a0, -1)}, 12345, 0, 1},
        {"sltiu equal to all ones", {sltiu(v0, a0, -1)}, -1, 0, 0},
        {"lui 0x8000", {lui(v0, 0x8000)}, 0, 0, sx(0x80000000)},
        {"lui + ori", {lui(v0, 0x1234), ori(v0, v0, 0xABCD)}, 0, 0, 0x1234ABCD},
        {"ori zero-extends", {ori(v0, zero, 0x8000)}, 0, 0, 0x8000},
        {"andi zero-extends", {andi(v0, a0, 0xFFFF)}, -1, 0, 0xFFFF},
        {"xori", {xori(v0, a0, 0xFF)}, 0xF0, 0, 0x0F},
        {"and", {and_(v0, a0, a1)}, 0xFF00, 0x0FF0, 0x0F00},
        {"or", {or_(v0, a0, a1)}, 0xFF00, 0x0FF0, 0xFFF0},
        {"xor", {xor_(v0, a0, a1)}, 0xFF00, 0x0FF0, 0xF0F0},
        {"nor", {nor(v0, a0, a1)}, 0, 0, -1},
        {"write to r0 is dropped", {addiu(zero, zero, 5), or_(v0, zero, zero)}, 0, 0, 0},
        {"r0 reads as 0", {addu(v0, zero, a0)}, 7, 0, 7},
        {"mthi/mfhi", {mthi(a0), mfhi(v0)}, 42, 0, 42},
        {"mtlo/mflo", {mtlo(a0), mflo(v0)}, -3, 0, -3},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.name);
        Jit jit(Program{{with_return(c.body)}});
        ASSERT_TRUE(jit.ok());
        TestRam ram;
        auto ctx = jit_test::fresh_context();
        ctx.r[a0] = c.a0;
        ctx.r[a1] = c.a1;
        jit.run(0, ram, ctx);
        EXPECT_EQ(ctx.r[v0], c.v0);
        // Checked after each case, so a translation that lets any of these instructions write to
        // r0 fails here even when v0 is right.
        EXPECT_EQ(ctx.r[0], 0);
    }
}

// ---------------------------------------------------------------------------------------
TEST_F(Codegen, LoadsReadEveryWidthAndLane) {
    TestRam ram;
    // Guest memory is big-endian: the byte at 0x80000100 is 0x81 and the one at 0x80000103 is
    // 0xF4. Each byte and halfword of this word has its top bit set, which makes sign and zero
    // extension give different results, while the next word has none set.
    ram.w32(0x80000100, 0x8182F3F4);
    ram.w32(0x80000104, 0x05060708);
    struct Case {
        std::uint32_t instr;
        std::int64_t expected;
    };
    const std::vector<Case> cases = {
        {lb(v0, 0, a0), sx(0xFFFFFF81)}, {lb(v0, 1, a0), sx(0xFFFFFF82)}, {lb(v0, 2, a0), sx(0xFFFFFFF3)},
        {lb(v0, 3, a0), sx(0xFFFFFFF4)}, {lbu(v0, 0, a0), 0x81},        {lbu(v0, 3, a0), 0xF4},
        {lb(v0, 4, a0), 5},              {lb(v0, 7, a0), 8},            {lh(v0, 0, a0), sx(0xFFFF8182)},
        {lh(v0, 2, a0), sx(0xFFFFF3F4)}, {lhu(v0, 0, a0), 0x8182},      {lhu(v0, 2, a0), 0xF3F4},
        {lh(v0, 6, a0), 0x0708},         {lw(v0, 0, a0), sx(0x8182F3F4)}, {lwu(v0, 0, a0), 0x8182F3F4ll},
        {lw(v0, 4, a0), 0x05060708},     {ld(v0, 0, a0), static_cast<std::int64_t>(0x8182F3F405060708ull)},
        {lw(v0, -0x100 + 4, a1), 0x05060708},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(N64Tarvo::Instruction(c.instr, 0x80100000).disassemble());
        Jit jit(Program{{with_return({c.instr})}});
        ASSERT_TRUE(jit.ok());
        auto ctx = jit_test::fresh_context();
        ctx.r[a0] = sx(0x80000100);
        // Only the last case uses a1. Its displacement of -0x100 + 4 reaches back from 0x80000200
        // to 0x80000104, which covers negative offsets.
        ctx.r[a1] = sx(0x80000200);
        jit.run(0, ram, ctx);
        EXPECT_EQ(ctx.r[v0], c.expected);
    }
}

TEST_F(Codegen, StoresWriteEveryWidthAndLane) {
    struct Case {
        std::uint32_t instr;
        std::uint32_t word0, word1;
    };
    const std::vector<Case> cases = {
        {sb(a1, 0, a0), 0xEE000000, 0}, {sb(a1, 1, a0), 0x00EE0000, 0}, {sb(a1, 2, a0), 0x0000EE00, 0},
        {sb(a1, 3, a0), 0x000000EE, 0}, {sh(a1, 0, a0), 0xDDEE0000, 0}, {sh(a1, 2, a0), 0x0000DDEE, 0},
        {sw(a1, 0, a0), 0xBBCCDDEE, 0}, {sw(a1, 4, a0), 0, 0xBBCCDDEE}, {sd(a1, 0, a0), 0x11223344, 0xBBCCDDEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(N64Tarvo::Instruction(c.instr, 0x80100000).disassemble());
        Jit jit(Program{{with_return({c.instr})}});
        ASSERT_TRUE(jit.ok());
        // A fresh RAM per case keeps bytes written by an earlier store out of the exact word
        // comparisons below.
        TestRam ram;
        auto ctx = jit_test::fresh_context();
        ctx.r[a0] = sx(0x80000100);
        // The halves differ so that a narrow store taking the wrong end shows up: sb must write
        // 0xEE, sh 0xDDEE and sw 0xBBCCDDEE. sd puts the upper half, 0x11223344, at the lower
        // address.
        ctx.r[a1] = 0x11223344BBCCDDEEll;
        jit.run(0, ram, ctx);
        EXPECT_EQ(ram.r32(0x80000100), c.word0);
        EXPECT_EQ(ram.r32(0x80000104), c.word1);
    }
}

TEST_F(Codegen, UnalignedWordLoadsAndStoresMatchTheConsole) {
    for (int k = 0; k < 4; ++k) {
        for (bool left : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (left ? "lwl" : "lwr") << " at +" << k);
            TestRam ram;
            ram.w32(0x80000200, 0x81223344);
            ram.w32(0x80000204, 0x55667788);
            Jit jit(Program{{with_return({left ? lwl(v0, k, a0) : lwr(v0, k, a0)})}});
            ASSERT_TRUE(jit.ok());
            auto ctx = jit_test::fresh_context();
            ctx.r[a0] = sx(0x80000200);
            // lwl and lwr replace only part of the register, so v0 needs a known old value. At +1,
            // lwl brings in 22 33 44 and keeps DD, giving 0x223344DD; lwr brings in 81 22 and
            // keeps AA BB, giving 0xAABB8122.
            ctx.r[v0] = sx(0xAABBCCDD);
            jit.run(0, ram, ctx);
            const std::uint32_t addr = 0x80000200 + k;
            const std::uint32_t want = left ? tarvo::kit::lwl(ram.base(), addr, 0xAABBCCDD)
                                            : tarvo::kit::lwr(ram.base(), addr, 0xAABBCCDD);
            EXPECT_EQ(ctx.r[v0], sx(want));
        }
        for (bool left : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (left ? "swl" : "swr") << " at +" << k);
            // The translated store writes to ram and the kit function to want_ram. Both start from
            // the same word because the bytes a partial store leaves alone are compared too.
            TestRam ram, want_ram;
            for (TestRam* r : {&ram, &want_ram}) r->w32(0x80000200, 0x11223344);
            Jit jit(Program{{with_return({left ? swl(a1, k, a0) : swr(a1, k, a0)})}});
            ASSERT_TRUE(jit.ok());
            auto ctx = jit_test::fresh_context();
            ctx.r[a0] = sx(0x80000200);
            ctx.r[a1] = sx(0xAABBCCDD);
            jit.run(0, ram, ctx);
            if (left) tarvo::kit::swl(want_ram.base(), 0x80000200 + k, 0xAABBCCDD);
            else tarvo::kit::swr(want_ram.base(), 0x80000200 + k, 0xAABBCCDD);
            EXPECT_EQ(ram.r32(0x80000200), want_ram.r32(0x80000200));
        }
    }
}

TEST_F(Codegen, UnalignedDoublewordPairLoadsAnyAlignment) {
    TestRam ram;
    ram.w32(0x80000300, 0x01020304);
    ram.w32(0x80000304, 0x05060708);
    ram.w32(0x80000308, 0x090A0B0C);
    ram.w32(0x8000030C, 0x0D0E0F10);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        // ldl at k and ldr at k + 7 together fetch the eight bytes starting at k. sdl and sdr
        // write them to the same alignment 0x20 higher, clear of the 16 source bytes, and the
        // second pair reads them back into v1. A fault in the stores therefore shows in v1 while
        // v0 stays right.
        Jit jit(Program{{with_return({ldl(v0, k, a0), ldr(v0, k + 7, a0), sdl(v0, 0x20 + k, a0), sdr(v0, 0x27 + k, a0),
                                       ldl(v1, 0x20 + k, a0), ldr(v1, 0x27 + k, a0)})}});
        ASSERT_TRUE(jit.ok());
        auto ctx = jit_test::fresh_context();
        ctx.r[a0] = sx(0x80000300);
        jit.run(0, ram, ctx);
        std::uint64_t want = 0;
        // The byte at offset n holds n + 1, so k = 3 gives 0x0405060708090A0B.
        for (int i = 0; i < 8; ++i) want = (want << 8) | static_cast<std::uint64_t>(1 + k + i);
        EXPECT_EQ(static_cast<std::uint64_t>(ctx.r[v0]), want);
        EXPECT_EQ(static_cast<std::uint64_t>(ctx.r[v1]), want);
    }
}

// ---------------------------------------------------------------------------------------
TEST_F(Codegen, MultiplyAndDivideMatchTheConsole) {
    using tarvo::kit::HiLo;
    struct Case {
        std::uint32_t instr;
        std::int64_t a, b;
        HiLo want;
    };
    const std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
    // The 32-bit operations pass their operands to the kit as unsigned words, hence the casts of
    // negative numbers. Dividing the smallest 64-bit value by -1 overflows in C++, but here the
    // quotient is expected to wrap to that same value with remainder 0.
    const std::vector<Case> cases = {
        {mult(a0, a1), -3, 7, tarvo::kit::mult(static_cast<std::uint32_t>(-3), 7)},
        {mult(a0, a1), 0x7FFFFFFF, 0x7FFFFFFF, tarvo::kit::mult(0x7FFFFFFF, 0x7FFFFFFF)},
        {multu(a0, a1), -1, -1, tarvo::kit::multu(0xFFFFFFFF, 0xFFFFFFFF)},
        {div(a0, a1), -7, 2, tarvo::kit::div(static_cast<std::uint32_t>(-7), 2)},
        {div(a0, a1), sx(0x80000000), -1, tarvo::kit::div(0x80000000, 0xFFFFFFFF)},
        {div(a0, a1), 5, 0, tarvo::kit::div(5, 0)},
        {div(a0, a1), -5, 0, tarvo::kit::div(static_cast<std::uint32_t>(-5), 0)},
        {divu(a0, a1), -1, 2, tarvo::kit::divu(0xFFFFFFFF, 2)},
        {divu(a0, a1), sx(0x80000000), 0, tarvo::kit::divu(0x80000000, 0)},
        {dmult(a0, a1), min64, -1, tarvo::kit::dmult(min64, -1)},
        {dmultu(a0, a1), -1, -1, tarvo::kit::dmultu(~0ull, ~0ull)},
        {ddiv(a0, a1), min64, -1, HiLo{0, min64}},
        {ddiv(a0, a1), -9, 0, tarvo::kit::ddiv(-9, 0)},
        {ddiv(a0, a1), 100, -7, tarvo::kit::ddiv(100, -7)},
        {ddivu(a0, a1), -1, 3, tarvo::kit::ddivu(~0ull, 3)},
        {ddivu(a0, a1), 9, 0, tarvo::kit::ddivu(9, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << N64Tarvo::Instruction(c.instr, 0).disassemble() << " " << c.a << ", " << c.b);
        // HI goes to v0 and LO to v1. For a division these are the remainder and the quotient: 100
        // / -7 leaves 2 in v0 and -14 in v1.
        Jit jit(Program{{with_return({c.instr, mfhi(v0), mflo(v1)})}});
        ASSERT_TRUE(jit.ok());
        TestRam ram;
        auto ctx = jit_test::fresh_context();
        ctx.r[a0] = c.a;
        ctx.r[a1] = c.b;
        jit.run(0, ram, ctx);
        EXPECT_EQ(ctx.r[v0], c.want.hi);
        EXPECT_EQ(ctx.r[v1], c.want.lo);
    }
}

// ---------------------------------------------------------------------------------------
float f32_of(const tarvo::cpu_context& c, int n) { return c.f[n].f32; }

TEST_F(Codegen, FloatArithmeticAndMoves) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> body;
        double fs, ft;
        // Tells the format of the result, which for cvt.d.s differs from the format of its input.
        bool single;
        double want;
    };
    // The arguments of fop after the format are the function code, fd, fs and ft, so each body
    // reads f12, and f14 if it has two operands, and writes f0.
    const std::vector<Case> cases = {
        {"add.s", {fop(fmt_s, 0, 0, 12, 14)}, 1.5, 2.25, true, 3.75},
        {"sub.s", {fop(fmt_s, 1, 0, 12, 14)}, 1.5, 2.25, true, -0.75},
        {"mul.s", {fop(fmt_s, 2, 0, 12, 14)}, 1.5, 2.0, true, 3.0},
        {"div.s", {fop(fmt_s, 3, 0, 12, 14)}, 1.0, 4.0, true, 0.25},
        {"sqrt.s", {fop(fmt_s, 4, 0, 12)}, 2.25, 0, true, 1.5},
        {"abs.s", {fop(fmt_s, 5, 0, 12)}, -2.5, 0, true, 2.5},
        {"mov.s", {fop(fmt_s, 6, 0, 12)}, 7.0, 0, true, 7.0},
        {"neg.s", {fop(fmt_s, 7, 0, 12)}, 2.5, 0, true, -2.5},
        {"add.d", {fop(fmt_d, 0, 0, 12, 14)}, 1e100, 1e100, false, 2e100},
        {"div.d", {fop(fmt_d, 3, 0, 12, 14)}, 1.0, 3.0, false, 1.0 / 3.0},
        {"sqrt.d", {fop(fmt_d, 4, 0, 12)}, 2.0, 0, false, std::sqrt(2.0)},
        {"neg.d", {fop(fmt_d, 7, 0, 12)}, 2.0, 0, false, -2.0},
        {"cvt.d.s", {fop(fmt_s, 0x21, 0, 12)}, 0.1f, 0, false, static_cast<double>(0.1f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Jit jit(Program{{with_return(c.body)}});
        ASSERT_TRUE(jit.ok());
        TestRam ram;
        auto ctx = jit_test::fresh_context();
        // cvt.d.s takes a single but returns a double, so it is picked out by its name. Renaming
        // that case would load f12 as a double and break it.
        const bool in_single = c.single || std::string(c.name) == "cvt.d.s";
        if (in_single) {
            ctx.f[12].f32 = static_cast<float>(c.fs);
            ctx.f[14].f32 = static_cast<float>(c.ft);
        } else {
            ctx.f[12].f64 = c.fs;
            ctx.f[14].f64 = c.ft;
        }
        jit.run(0, ram, ctx);
        if (c.single) EXPECT_EQ(f32_of(ctx, 0), static_cast<float>(c.want));
        else EXPECT_EQ(ctx.f[0].f64, c.want);
    }
}

TEST_F(Codegen, NegateKeepsNanPayload) {
    Jit jit(Program{{with_return({fop(fmt_s, 7, 0, 12)})}});
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    auto ctx = jit_test::fresh_context();
    // A negation done as arithmetic may alter a NaN. Flipping only the sign bit turns 0x7FC01234
    // into 0xFFC01234, and the check compares bits because a NaN is unequal even to itself.
    ctx.f[12].u32 = 0x7FC01234;
    jit.run(0, ram, ctx);
    EXPECT_EQ(ctx.f[0].u32, 0xFFC01234u);
}

struct ConvCase {
    const char* name;
    std::uint32_t instr;  // fd = f0, fs = f12
    std::uint32_t rounding;  // written with ctc1 first
    double in;
    bool in_double;
    std::int64_t want;
    // Set when the result is a 64-bit integer; otherwise only the low word of f0 is compared.
    bool want_wide;
};

TEST_F(Codegen, ConversionsFollowRoundingModeAndConsoleRules) {
    const std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
    // The round, trunc, ceil and floor forms have their own direction whatever mode is set: 3.5
    // rounds to 4 under mode 1, where cvt.w.s would cut it to 3. Nearest sends halves to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4. NaN and values beyond 32 bits are expected to
    // give the smallest 32-bit integer.
    const std::vector<ConvCase> cases = {
        {"cvt.w.s nearest 2.5 -> 2", fop(fmt_s, 0x24, 0, 12), 0, 2.5, false, 2, false},
        {"cvt.w.s nearest 3.5 -> 4", fop(fmt_s, 0x24, 0, 12), 0, 3.5, false, 4, false},
        {"cvt.w.s toward zero", fop(fmt_s, 0x24, 0, 12), 1, -1.7, false, -1, false},
        {"cvt.w.s downward", fop(fmt_s, 0x24, 0, 12), 2, -1.5, false, -2, false},
        {"cvt.w.s upward 1.5 -> 2", fop(fmt_s, 0x24, 0, 12), 3, 1.5, false, 2, false},
        {"cvt.w.s upward 1.1 -> 2", fop(fmt_s, 0x24, 0, 12), 3, 1.1, false, 2, false},
        {"cvt.w.d out of range", fop(fmt_d, 0x24, 0, 12), 0, 3e9, true, min32, false},
        {"cvt.w.d NaN", fop(fmt_d, 0x24, 0, 12), 0, std::nan(""), true, min32, false},
        {"cvt.l.d upward", fop(fmt_d, 0x25, 0, 12), 3, 1e10 + 0.25, true, 10000000001ll, true},
        {"round.w.s 2.5 -> 2 (halves to even)", fop(fmt_s, 0xC, 0, 12), 3, 2.5, false, 2, false},
        {"round.w.s 3.5 -> 4", fop(fmt_s, 0xC, 0, 12), 1, 3.5, false, 4, false},
        {"round.w.s -2.5 -> -2", fop(fmt_s, 0xC, 0, 12), 0, -2.5, false, -2, false},
        {"round.w.d 0.5 -> 0", fop(fmt_d, 0xC, 0, 12), 0, 0.5, true, 0, false},
        {"round.w.d 1.5 -> 2", fop(fmt_d, 0xC, 0, 12), 0, 1.5, true, 2, false},
        {"round.w.d out of range", fop(fmt_d, 0xC, 0, 12), 0, -3e9, true, min32, false},
        {"trunc.w.s", fop(fmt_s, 0xD, 0, 12), 3, -1.9, false, -1, false},
        {"trunc.w.s out of range", fop(fmt_s, 0xD, 0, 12), 0, 3e9, false, min32, false},
        {"trunc.w.d NaN", fop(fmt_d, 0xD, 0, 12), 0, std::nan(""), true, min32, false},
        {"ceil.w.s", fop(fmt_s, 0xE, 0, 12), 0, 1.1, false, 2, false},
        {"ceil.w.d negative", fop(fmt_d, 0xE, 0, 12), 0, -1.9, true, -1, false},
        {"floor.w.s", fop(fmt_s, 0xF, 0, 12), 0, -1.1, false, -2, false},
        {"floor.w.d out of range", fop(fmt_d, 0xF, 0, 12), 0, 1e20, true, min32, false},
    };
    for (const ConvCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode has to be written before the conversion runs. It is reset to 0 before returning
        // so that later host arithmetic rounds to nearest again.
        Jit jit(Program{{with_return({ori(t0, zero, c.rounding), ctc1(t0, 31), c.instr, ctc1(zero, 31)})}});
        ASSERT_TRUE(jit.ok());
        TestRam ram;
        auto ctx = jit_test::fresh_context();
        if (c.in_double) ctx.f[12].f64 = c.in;
        else ctx.f[12].f32 = static_cast<float>(c.in);
        jit.run(0, ram, ctx);
        if (c.want_wide) EXPECT_EQ(static_cast<std::int64_t>(ctx.f[0].u64), c.want);
        else EXPECT_EQ(ctx.f[0].s32, c.want);
    }
}

TEST_F(Codegen, IntegerToFloatConversions) {
    // Both integers go through each target format: f2 holds the word -7, converted to single in f4
    // and double in f6, and f8 holds the 64-bit value, converted to double in f10 and single in
    // f12. f14 then narrows the double in f10.
    Jit jit(Program{{with_return({mtc1(a0, 2), fop(fmt_w, 0x20, 4, 2), fop(fmt_w, 0x21, 6, 2), dmtc1(a1, 8),
                                   fop(fmt_l, 0x21, 10, 8), fop(fmt_l, 0x20, 12, 8), fop(fmt_d, 0x20, 14, 10)})}});
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    auto ctx = jit_test::fresh_context();
    ctx.r[a0] = -7;
    // A power of two above the 32-bit range is exact in single and double, so the results can be
    // compared for equality, while a conversion that reads only the low word would give 0.
    ctx.r[a1] = 1ll << 40;
    jit.run(0, ram, ctx);
    EXPECT_EQ(ctx.f[4].f32, -7.0f);
    EXPECT_EQ(ctx.f[6].f64, -7.0);
    EXPECT_EQ(ctx.f[10].f64, static_cast<double>(1ll << 40));
    EXPECT_EQ(ctx.f[12].f32, static_cast<float>(1ll << 40));
    EXPECT_EQ(ctx.f[14].f32, static_cast<float>(1ll << 40));
}

TEST_F(Codegen, FcsrReadsOnlyTheRoundingMode) {
    // Writes 0x01000003 and expects 3 back, so the bit above the two rounding bits must be
    // dropped. The second write and read show that mode 0 replaces the old one, and they also
    // leave the default mode behind.
    Jit jit(Program{{with_return({lui(t0, 0x0100), ori(t0, t0, 3), ctc1(t0, 31), cfc1(v0, 31), ctc1(zero, 31),
                                   cfc1(v1, 31)})}});
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    auto ctx = jit_test::fresh_context();
    jit.run(0, ram, ctx);
    EXPECT_EQ(ctx.r[v0], 3);
    EXPECT_EQ(ctx.r[v1], 0);
}

TEST_F(Codegen, FloatComparesWithNanAreUnordered) {
    // v0 = 1 when the condition is set, else 0 (the delay slot always runs).
    auto program = [](std::uint32_t compare) {
        // bc1f counts its offset from the delay slot, so 2 lands on the jr ra. With the condition
        // clear, the slot sets v0 to 0 and the branch skips the last addiu; with it set, execution
        // falls through and v0 becomes 1.
        return with_return({compare, bc1f(2), addiu(v0, zero, 0), addiu(v0, zero, 1)});
    };
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::uint32_t cond;
        std::uint32_t fmt;
        double a, b;
        int want;
    };
    // Each compare with a NaN in this table is expected to come out false, the unordered
    // conditions 1 and 3 included. Condition 7 is tested with equal operands, where it must agree
    // with its ordered form.
    const std::vector<Case> cases = {
        {"c.eq.s equal", 2, fmt_s, 1, 1, 1},      {"c.eq.s NaN", 2, fmt_s, nan, nan, 0},
        {"c.ueq.s NaN as c.eq", 3, fmt_s, nan, 1, 0}, {"c.olt.s", 4, fmt_s, 1, 2, 1},
        {"c.lt.s NaN", 12, fmt_s, nan, 2, 0},      {"c.lt.s greater", 12, fmt_s, 3, 2, 0},
        {"c.le.s equal", 14, fmt_s, 2, 2, 1},      {"c.le.s NaN", 14, fmt_s, 2, nan, 0},
        {"c.un.s NaN gives 0", 1, fmt_s, nan, 1, 0}, {"c.f.s", 0, fmt_s, 1, 1, 0},
        {"c.eq.d", 2, fmt_d, 0.5, 0.5, 1},         {"c.lt.d", 12, fmt_d, -1, 0, 1},
        {"c.le.d NaN", 14, fmt_d, nan, 0, 0},      {"c.ule.d as c.ole", 7, fmt_d, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Jit jit(Program{{program(fcmp(c.fmt, c.cond, 12, 14))}});
        ASSERT_TRUE(jit.ok());
        TestRam ram;
        auto ctx = jit_test::fresh_context();
        if (c.fmt == fmt_s) {
            ctx.f[12].f32 = static_cast<float>(c.a);
            ctx.f[14].f32 = static_cast<float>(c.b);
        } else {
            ctx.f[12].f64 = c.a;
            ctx.f[14].f64 = c.b;
        }
        jit.run(0, ram, ctx);
        EXPECT_EQ(ctx.r[v0], c.want);
    }
}

TEST_F(Codegen, FpuWordMovesFollowTheOddSinglePointer) {
    Jit jit(Program{{with_return({lwc1(0, 0, a0), mtc1(a1, 1), mfc1(v0, 1), swc1(1, 8, a0), sdc1(0, 16, a0),
                                   ldc1(2, 16, a0)})}});
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    ram.w32(0x80000000, 0x3F800000);
    auto ctx = jit_test::fresh_context();
    ctx.f[0].u64 = 0xDEADBEEF00000000ull;
    ctx.r[a0] = sx(0x80000000);
    ctx.r[a1] = sx(0x80000001);
    jit.run(0, ram, ctx);
    // FR clear: f1 is the upper word of f0's slot, so lwc1 f0 leaves it, mtc1 f1 replaces it.
    EXPECT_EQ(ctx.f[0].u64, 0x800000013F800000ull);
    EXPECT_EQ(ctx.r[v0], sx(0x80000001));
    EXPECT_EQ(ram.r32(0x80000008), 0x80000001u);
    // sdc1 stores the upper word first, so the value moved into f1 lands at +0x10 and the low word
    // from lwc1 at +0x14. ldc1 into f2 then has to rebuild the same 64 bits.
    EXPECT_EQ(ram.r32(0x80000010), 0x80000001u);
    EXPECT_EQ(ram.r32(0x80000014), 0x3F800000u);
    EXPECT_EQ(ctx.f[2].u64, 0x800000013F800000ull);
}

TEST_F(Codegen, FpuWordMovesWithFrSetUseEachRegistersOwnSlot) {
    // Bit 26 of the Status register, 0x04000000, selects the full register file. It has to be set
    // before mtc1, which would otherwise write into the upper word of f0's slot.
    Jit jit(Program{{with_return({lui(t0, 0x0400), mtc0(t0, 12), mtc1(a1, 1), lwc1(0, 0, a0)})}});
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    ram.w32(0x80000000, 0x3F800000);
    auto ctx = jit_test::fresh_context();
    // The marker in the upper half shows whether the write to f1 or the single load into f0
    // touches it; both must leave it as it is.
    ctx.f[0].u64 = 0xDEADBEEF00000000ull;
    ctx.r[a0] = sx(0x80000000);
    ctx.r[a1] = 0x1234;
    jit.run(0, ram, ctx);
    EXPECT_EQ(ctx.f[1].u32, 0x1234u);
    EXPECT_EQ(ctx.f[0].u64, 0xDEADBEEF3F800000ull);
}

// ---------------------------------------------------------------------------------------
TEST_F(Codegen, BranchDelaySlotsAndLikelyBranches) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> body;
        std::int64_t a0;
        std::int64_t want;
    };
    // Each body computes v0 from a0.
    const std::vector<Case> cases = {
        {"beq taken runs the delay slot", {beq(a0, zero, 2), addiu(v0, zero, 1), addiu(v0, v0, 10)}, 0, 1},
        {"beq not taken runs the delay slot once", {beq(a0, zero, 2), addiu(v0, v0, 1), addiu(v0, v0, 10)}, 5, 11},
        {"beql not taken skips the delay slot", {beql(a0, zero, 2), addiu(v0, v0, 1), addiu(v0, v0, 10)}, 5, 10},
        {"beql taken runs the delay slot", {beql(a0, zero, 2), addiu(v0, v0, 1), addiu(v0, v0, 10)}, 0, 1},
        {"bnel loop", {addiu(a0, a0, -1), bnel(a0, zero, -2), addiu(v0, v0, 3)}, 4, 9},
        {"branch into a likely delay slot runs it",
         {bne(a0, zero, 2), nop, beql(zero, zero, 2), addiu(v0, v0, 100), addiu(v0, v0, 1000)}, 1, 1100},
        {"likely taken path runs its delay slot",
         {bne(a0, zero, 2), nop, beql(zero, zero, 2), addiu(v0, v0, 100), addiu(v0, v0, 1000)}, 0, 100},
        {"bgez", {bgez(a0, 2), addiu(v0, zero, 1), addiu(v0, zero, 2)}, 0, 1},
        {"bltz 64-bit sign", {bltz(a0, 2), addiu(v0, zero, 1), addiu(v0, zero, 2)}, -1, 1},
        {"bgtz", {bgtz(a0, 2), addiu(v0, zero, 1), addiu(v0, zero, 2)}, 0, 2},
        {"blez", {blez(a0, 2), addiu(v0, zero, 1), addiu(v0, zero, 2)}, 0, 1},
        {"b", {b(2), addiu(v0, zero, 1), addiu(v0, zero, 2)}, 0, 1},
        {"beq compares 64 bits", {beq(a0, zero, 2), addiu(v0, zero, 1), addiu(v0, zero, 2)}, 1ll << 32, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Jit jit(Program{{with_return(c.body)}});
        ASSERT_TRUE(jit.ok());
        TestRam ram;
        auto ctx = jit_test::fresh_context();
        ctx.r[a0] = c.a0;
        jit.run(0, ram, ctx);
        EXPECT_EQ(ctx.r[v0], c.want);
    }
}

TEST_F(Codegen, JalDelaySlotRunsOnceAndCallsBindInBothDirections) {
    Program p;
    p.functions.push_back({});  // filled below once addresses are known
    p.functions.push_back(with_return({addiu(v0, v0, 100)}));
    // The jal target is a placeholder, but the length is already final, so the address of the next
    // function can be computed below and patching one word does not move it. The function does not
    // save ra around its call, so the expected sum depends on jr ra returning natively to the
    // caller.
    p.functions[0] = {jal(0), addiu(v0, v0, 1), addiu(v0, v0, 10), jr(ra), nop};
    const std::uint32_t callee = p.function_vram(1);
    p.functions[0][0] = jal(callee);
    // A third function calls the first one (backwards).
    p.functions.push_back({jal(p.function_vram(0)), nop, jr(ra), addiu(v0, v0, 1000)});
    Jit jit(p);
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    auto ctx = jit_test::fresh_context();
    jit.run(0, ram, ctx);
    // The delay slot adds 1, the callee 100 and the code after the call 10. A delay slot run twice
    // would give 112.
    EXPECT_EQ(ctx.r[v0], 111);
    ctx.r[v0] = 0;
    // Function 2 reaches function 0 through a backward call, adding 1000 in the delay slot of its
    // own return to the same 111.
    jit.run(2, ram, ctx);
    EXPECT_EQ(ctx.r[v0], 1111);
}

// Has the signature of a translated function, so the lookup can hand it to generated code.
// Register 2 is v0.
void native_add_five(std::uint8_t*, tarvo::cpu_context* ctx) { ctx->r[2] += 5; }

TEST_F(Codegen, CallsThroughTheLookupAndLinkingBranches) {
    // The lookup is keyed by guest address, and this entry has to be there before the calls below
    // run. It serves both jalr and the jal that is resolved at run time.
    jit_test::lookup_table()[0x80400000] = native_add_five;
    Program p;
    p.functions.push_back(with_return({lui(t9, 0x8040), jalr(ra, t9), addiu(v0, v0, 1), addiu(v0, v0, 10)}));
    Jit jit(p);
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    auto ctx = jit_test::fresh_context();
    jit.run(0, ram, ctx);
    // 1 from the delay slot, 5 from the native function and 10 after it returns.
    EXPECT_EQ(ctx.r[v0], 16);

    // With every call resolved at run time, jal goes through the lookup as well.
    Program r;
    r.functions.push_back(with_return({jal(0x80400000), addiu(v0, v0, 1), addiu(v0, v0, 10)}));
    N64Tarvo::Context lookup_ctx = jit_test::make_context(r);
    // Set before the context is moved into the Jit, since the choice affects how the jal is
    // generated.
    lookup_ctx.always_lookup_calls = true;
    Jit jit3(std::move(lookup_ctx), jit_test::test_inputs());
    ASSERT_TRUE(jit3.ok());
    auto c3 = jit_test::fresh_context();
    jit3.run(0, ram, c3);
    EXPECT_EQ(c3.r[v0], 16);

    // bgezal: taken calls, not taken runs the sequential delay slot once.
    Program q;
    q.functions.push_back({});
    q.functions.push_back(with_return({addiu(v0, v0, 100)}));
    q.functions[0] = with_return({bgezal(a0, 0), addiu(v0, v0, 1), addiu(v0, v0, 10)});
    const std::uint32_t target = q.function_vram(1);
    // The offset counts words from the delay slot at function start + 4. With function 1 directly
    // behind the five words of function 0, it is (20 - 4) / 4 = 4. The cast to signed before the
    // division would keep a backward distance negative.
    q.functions[0][0] = bgezal(a0, static_cast<std::int32_t>(target - (q.function_vram(0) + 4)) / 4);
    Jit jit2(q);
    ASSERT_TRUE(jit2.ok());
    // With a0 = 0 the branch links and calls, for 1 + 100 + 10 = 111. With -1 there is no call,
    // and the delay slot still runs once, for 1 + 10 = 11.
    for (auto [a, want] : {std::pair<std::int64_t, std::int64_t>{0, 111}, {-1, 11}}) {
        auto c2 = jit_test::fresh_context();
        c2.r[a0] = a;
        jit2.run(0, ram, c2);
        EXPECT_EQ(c2.r[v0], want) << "a0 = " << a;
    }
}

// switch (a0) { case 0: v0 = 10; case 1: v0 = 20; case 2: v0 = 30 } with the table after
// the code. `checked` adds the usual bounds check before the table load; without `scaled` a0
// is the byte offset into the table rather than the case number.
Program switch_program(bool checked, bool scaled = true) {
    Program p;
    const std::uint32_t pre = checked ? 3 : 0;
    // Seven dispatch instructions and three cases of three make 16, so the table lies at
    // 0x80100040 without the check and at 0x8010004C with its three extra instructions. Changing
    // the code below means changing this count too.
    const std::uint32_t table = p.base + 4 * (pre + 16);  // right after the code
    std::vector<std::uint32_t> f;
    // The unsigned compare also rejects negative indices. The branch offset of 15 lands on the jr
    // ra of the last case, past its addiu, so a rejected index leaves v0 unchanged.
    if (checked) f = {sltiu(at, a0, 3), beq(at, zero, 15), nop};
    // addiu sign-extends its immediate, so the upper half is rounded up by 0x8000 to make up for a
    // negative low half: 0x80108000 would be built as 0x80110000 - 0x8000.
    f.insert(f.end(), {lui(t0, (table + 0x8000) >> 16), addiu(t0, t0, static_cast<std::int16_t>(table & 0xFFFF)),
                       scaled ? sll(t1, a0, 2) : addu(t1, a0, zero), addu(t1, t1, t0), lw(t1, 0, t1), jr(t1), nop,
                       addiu(v0, zero, 10), jr(ra), nop, addiu(v0, zero, 20), jr(ra), nop, addiu(v0, zero, 30),
                       jr(ra), nop});
    p.functions.push_back(f);
    const std::uint32_t case0 = p.base + 4 * (pre + 7);
    // Each case is an addiu, a jr and a nop, which makes 12 bytes between the targets.
    p.data = {case0, case0 + 12, case0 + 24};
    return p;
}

TEST_F(Codegen, JumpTableDispatchesThreeCases) {
    Jit jit(switch_program(true));
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    // Indices 3 and -1 fail the bounds check and return with v0 still 0, without reaching the
    // table.
    for (auto [index, want] : {std::pair<int, int>{0, 10}, {1, 20}, {2, 30}, {3, 0}, {-1, 0}}) {
        auto ctx = jit_test::fresh_context();
        ctx.r[a0] = index;
        jit.run(0, ram, ctx);
        EXPECT_EQ(ctx.r[v0], want) << "index " << index;
    }
    EXPECT_EQ(jit.out.jump_tables.size(), 1u);
    EXPECT_EQ(jit.out.string_literals.size(), 1u);
}

// Switches that leave their table report the function, the jr and the table, and exit.
TEST_F(Codegen, SwitchOutsideItsTableReportsTheFunction) {
    struct Case {
        const char* name;
        bool scaled;
        std::int64_t a0;
    };
    for (const Case& c : {Case{"index past the end", true, 3}, Case{"offset between entries", false, 2}}) {
        SCOPED_TRACE(c.name);
        // Built without the bounds check, because with it a bad index would return before the
        // table load.
        Program p = switch_program(false, c.scaled);
        const std::uint32_t table = p.data_vram();
        // The jr is the sixth instruction when there is no check in front, so it sits at base +
        // 20.
        const std::uint32_t jr_addr = p.base + 4 * 5;
        Jit jit(p);
        ASSERT_TRUE(jit.ok());
        TestRam ram;
        auto ctx = jit_test::fresh_context();
        if (!c.scaled) {
            // A whole-entry byte offset still dispatches.
            ctx.r[a0] = 4;
            // Offset 4 selects the second entry, so v0 becomes 20. This shows that the unscaled
            // form works at all before offset 2, which falls between the first two entries, has to
            // be refused.
            jit.run(0, ram, ctx);
            EXPECT_EQ(ctx.r[v0], 20);
            ctx = jit_test::fresh_context();
        }
        ctx.r[a0] = c.a0;
        char expected[128];
        std::snprintf(expected, sizeof expected, "Switch-case out of bounds in func_0 at 0x%08X for jump table at 0x%08X",
                      jr_addr, table);
        // The generated code ends the process, so gtest runs this in a child process and matches
        // its stderr. The expected text is treated as a regular expression, and it contains no
        // characters special to one.
        EXPECT_EXIT(jit.run(0, ram, ctx), ::testing::ExitedWithCode(1), expected);
    }
}

TEST_F(Codegen, BreakAndSelfJumpCallTheirEntries) {
    Jit jit(Program{{with_return({mips::brk})}});
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    auto ctx = jit_test::fresh_context();
    EXPECT_EXIT(jit.run(0, ram, ctx), ::testing::ExitedWithCode(1), "Encountered break at original vram 0x80100000");

    auto in = jit_test::test_inputs();
    // This replacement prints and exits instead of waiting, so the endless loop below can end.
    // Exit code 3 tells it apart from the code 1 that the break above ends with. It has to be set
    // before the inputs are passed to the Jit.
    in.pause_self = [](std::uint8_t*) {
        std::fprintf(stderr, "paused\n");
        tarvo::platform::exit_immediately(3);
    };
    // Function 0 starts at 0x80100000, so this j targets itself, an idle loop that must call
    // pause_self.
    Jit spin(Program{{{j(0x80100000), nop}}}, in);
    ASSERT_TRUE(spin.ok());
    EXPECT_EXIT(spin.run(0, ram, ctx), ::testing::ExitedWithCode(3), "paused");
}

TEST_F(Codegen, Cop0StatusGoesThroughTheEntries) {
    // The value written to Status must read back whole, and its bit 26 must also appear in
    // fpu_fr_flag, which the FPU register moves depend on. The last mfc0 names r0 as its
    // destination, so its result has to be dropped.
    Jit jit(Program{{with_return({lui(t0, 0x0400), mtc0(t0, 12), mfc0(v0, 12), mfc0(zero, 12)})}});
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    auto ctx = jit_test::fresh_context();
    jit.run(0, ram, ctx);
    EXPECT_EQ(ctx.r[v0], 0x04000000);
    EXPECT_EQ(ctx.fpu_fr_flag, 1);
    EXPECT_EQ(ctx.r[0], 0);
}

}  // namespace
