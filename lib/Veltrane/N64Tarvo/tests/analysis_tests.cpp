/*
 * Feeds short hand-assembled MIPS functions to the jump table analysis and checks its verdict, the
 * tables it records and its exact diagnostics. A test builds a Program, optionally with table
 * words, and analyse() decodes it, runs the analysis and returns the result with the captured
 * output. Code starts at 0x80100000, so the expected addresses follow from instruction counts:
 * adding or removing one instruction before a table moves it by four bytes.
 */
#include <gtest/gtest.h>

#include "jit_harness.hpp"
#include "mips_asm.hpp"
#include "n64tarvo/analysis.hpp"

using namespace mips;

namespace {

struct Analysed {
    bool ok;
    std::vector<N64Tarvo::JumpTable> tables;
    std::string err, out;
};

Analysed analyse(const jit_test::Program& p) {
    N64Tarvo::configure_decoder();
    N64Tarvo::Context ctx = jit_test::make_context(p);
    const N64Tarvo::Function& f = ctx.functions[0];
    std::vector<N64Tarvo::Instruction> instrs;
    // The words are held byte-swapped, so each is swapped back before decoding, and its address
    // advances by four per word.
    for (std::size_t i = 0; i < f.words.size(); ++i)
        instrs.emplace_back(__builtin_bswap32(f.words[i]), f.vram + 4 * static_cast<std::uint32_t>(i));
    Analysed a;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    a.ok = N64Tarvo::analyze_function(ctx, f, instrs, a.tables);
    // Both captures have to be fetched before the next analyse() call, because gtest allows one
    // active capture per stream.
    a.out = ::testing::internal::GetCapturedStdout();
    a.err = ::testing::internal::GetCapturedStderr();
    return a;
}

// A function whose table lies at `table` (inside its own code) with `n` entries pointing at
// its own first instruction.
jit_test::Program with_table(std::vector<std::uint32_t> code, std::size_t entries) {
    jit_test::Program p;
    p.functions.push_back(std::move(code));
    // Entry i holds base + 4 * i, so three entries are 0x80100000, 0x80100004 and 0x80100008. They
    // stay inside the code while the function has at least that many instructions.
    for (std::size_t i = 0; i < entries; ++i) p.data.push_back(p.base + 4 * static_cast<std::uint32_t>(i));
    return p;
}

TEST(Analysis, LuiAddiuAdduLwJr) {
    // Table right after the 9 instructions: 0x80100024.
    auto p = with_table({lui(t0, 0x8010), addiu(t0, t0, 0x24), sll(t1, a0, 2), addu(t1, t1, t0), lw(t1, 0, t1), jr(t1),
                         nop, nop},
                        3);
    // The ninth word moves the data to 0x80100000 + 9 * 4 = 0x80100024, the address that lui and
    // addiu build.
    p.functions[0].push_back(nop);
    Analysed a = analyse(p);
    ASSERT_TRUE(a.ok) << a.err << a.out;
    ASSERT_EQ(a.tables.size(), 1u);
    const auto& t = a.tables[0];
    EXPECT_EQ(t.address, 0x80100024u);
    // t1 carries the scaled index into the addu; the other operand, t0, is the table base.
    EXPECT_EQ(t.addend_register, t1);
    EXPECT_EQ(t.lw_address, 0x80100010u);
    EXPECT_EQ(t.add_address, 0x8010000Cu);
    EXPECT_EQ(t.jr_address, 0x80100014u);
    EXPECT_EQ(t.entries.size(), 3u);
}

TEST(Analysis, LwOffsetCarriesTheLowHalf) {
    auto p = with_table({lui(t0, 0x8010), sll(t1, a0, 2), addu(t1, t1, t0), lw(t1, -0x7FF0, t1), jr(t1), nop}, 0);
    Analysed a = analyse(p);
    // 0x80100000 - 0x7FF0 lies before the function: no entries can be read.
    EXPECT_FALSE(a.ok);
    // The message names the jr, the fifth instruction, and not the lw before it.
    EXPECT_EQ(a.out, "Failed to determine size of jump table at 0x800F8010 for instruction at 0x80100010\n");
}

TEST(Analysis, SecondAddiuClearsTheRegister) {
    // The two addiu would sum to 0x24, but a base adjusted twice is no longer tracked. The jr is
    // then accepted without a table.
    auto p = with_table({lui(t0, 0x8010), addiu(t0, t0, 0x20), addiu(t0, t0, 4), addu(t1, a0, t0), lw(t1, 0, t1), jr(t1),
                         nop},
                        2);
    Analysed a = analyse(p);
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(a.tables.empty());
}

TEST(Analysis, TableAddressThroughAStackSlot) {
    // t0 is zeroed after the store, so the address can reach t2 only through the slot at sp + 16.
    // Ten instructions put the table at 0x28.
    auto p = with_table({lui(t0, 0x8010), addiu(t0, t0, 0x28), sw(t0, 16, sp), addiu(t0, zero, 0), lw(t2, 16, sp),
                         addu(t1, a0, t2), lw(t1, 0, t1), jr(t1), nop, nop},
                        2);
    Analysed a = analyse(p);
    ASSERT_TRUE(a.ok) << a.err << a.out;
    ASSERT_EQ(a.tables.size(), 1u);
    EXPECT_EQ(a.tables[0].address, 0x80100028u);
    EXPECT_EQ(a.tables[0].entries.size(), 2u);
}

TEST(Analysis, BadStackOffsets) {
    Analysed a = analyse(with_table({sw(t0, 2, sp), jr(ra), nop}, 0));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.err, "Invalid alignment on offset for sw to stack: 2\n");
    Analysed b = analyse(with_table({lw(t0, -4, sp), jr(ra), nop}, 0));
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.err, "Negative offset for lw from stack: -4\n");
}

TEST(Analysis, BackToBackTablesAndBadFirstEntry) {
    // Two tables at 0x80100030 and 0x80100038; all four words point into the function.
    std::vector<std::uint32_t> code = {lui(t0, 0x8010), addiu(t0, t0, 0x30), addu(t1, a0, t0), lw(t1, 0, t1), jr(t1),
                                       lui(t2, 0x8010), addiu(t2, t2, 0x38), addu(t3, a1, t2), lw(t3, 0, t3), jr(t3),
                                       nop, nop};
    jit_test::Program p;
    p.functions.push_back(code);
    p.functions[0].insert(p.functions[0].end(), 4, nop);  // the function spans its tables
    p.data = {};
    // Tables are inside the function here: overwrite the four trailing nops with entries.
    for (int i = 0; i < 4; ++i) p.functions[0][12 + i] = p.base + 4 * i;
    Analysed a = analyse(p);
    ASSERT_TRUE(a.ok) << a.out;
    ASSERT_EQ(a.tables.size(), 2u);
    // All four words are valid targets, so only the start of the second table at 0x38 can end the
    // first after (0x38 - 0x30) / 4 = 2 entries.
    EXPECT_EQ(a.tables[0].entries.size(), 2u);
    EXPECT_EQ(a.tables[1].entries.size(), 2u);

    jit_test::Program q;
    q.functions.push_back({lui(t0, 0x8010), addiu(t0, t0, 0x1C), addu(t1, a0, t0), lw(t1, 0, t1), jr(t1), nop, nop});
    // 0x80200000 lies outside the seven-instruction function, so the first entry already fails and
    // the table has size zero.
    q.data = {0x80200000};
    Analysed b = analyse(q);
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.out, "Failed to determine size of jump table at 0x8010001C for instruction at 0x80100010\n");
}

TEST(Analysis, JrRaNeverRecordsATable) {
    // The code has the full lui, addu, lw, jr shape, yet a jump through ra counts as a return.
    Analysed a = analyse(with_table({lui(ra, 0x8010), addu(ra, a0, ra), lw(ra, 0, ra), jr(ra), nop}, 1));
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(a.tables.empty());
}

}  // namespace
