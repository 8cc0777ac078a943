#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tarvo/testing/regex.hpp"
#include "mips_asm.hpp"
#include "n64tarvo/decoder.hpp"

using namespace mips;
using N64Tarvo::InstrId;
using N64Tarvo::Instruction;

namespace {

class Decoder : public ::testing::Test {
protected:
    void SetUp() override { N64Tarvo::configure_decoder(); }
    void TearDown() override { N64Tarvo::configure_decoder(); }
};

struct DecodeCase {
    std::uint32_t word;
    InstrId id;
    const char* text;  // disassembly at 0x80001000
};

TEST_F(Decoder, EncodingsGiveIdsFieldsAndText) {
    const std::vector<DecodeCase> cases = {
        {0, InstrId::nop, "nop"},
        {addu(v0, a0, a1), InstrId::addu, "addu $v0, $a0, $a1"},
        {addu(v0, a0, zero), InstrId::addu, "addu $v0, $a0, $zero"},  // not move
        {or_(v0, a0, zero), InstrId::or_, "or $v0, $a0, $zero"},       // not move
        {nor(v0, a0, zero), InstrId::nor, "nor $v0, $a0, $zero"},      // not not
        {subu(v0, zero, a1), InstrId::negu, "negu $v0, $a1"},
        {subu(v0, a0, a1), InstrId::subu, "subu $v0, $a0, $a1"},
        {b(-1), InstrId::b, "b L_80001000"},
        {beq(a0, zero, 3), InstrId::beq, "beq $a0, $zero, L_80001010"},  // not beqz
        {bne(a0, zero, -2), InstrId::bne, "bne $a0, $zero, L_80000FFC"},  // not bnez
        {bgezal(zero, 1), InstrId::bgezal, "bgezal $zero, L_80001008"},     // not bal
        {bgezal(a0, 1), InstrId::bgezal, "bgezal $a0, L_80001008"},
        {bltzall(a0, 1) , InstrId::bltzall, "bltzall $a0, L_80001008"},
        {j(0x80123450), InstrId::j, "j L_80123450"},
        {jal(0x80123450), InstrId::jal, "jal 0x80123450"},
        {jr(ra), InstrId::jr, "jr $ra"},
        {jalr(ra, t9), InstrId::jalr, "jalr $ra, $t9"},
        {lui(at, 0x8010), InstrId::lui, "lui $at, 0x8010"},
        {addiu(sp, sp, -24), InstrId::addiu, "addiu $sp, $sp, -24"},
        {lw(ra, 20, sp), InstrId::lw, "lw $ra, 20($sp)"},
        {sd(a0, -8, a1), InstrId::sd, "sd $a0, -8($a1)"},
        {lwc1(13, 4, a0), InstrId::lwc1, "lwc1 $f13, 4($a0)"},
        {fop(fmt_s, 0, 0, 12, 14), InstrId::add_s, "add.s $f0, $f12, $f14"},
        {fop(fmt_d, 0x20, 0, 12), InstrId::cvt_s_d, "cvt.s.d $f0, $f12"},
        {fop(fmt_w, 0x21, 2, 4), InstrId::cvt_d_w, "cvt.d.w $f2, $f4"},
        {fcmp(fmt_d, 2, 12, 14), InstrId::c_eq_d, "c.eq.d $f12, $f14"},
        {ctc1(t0, 31), InstrId::ctc1, "ctc1 $t0, $fcr31"},
        {mfc0(v0, 12), InstrId::mfc0, "mfc0 $v0, $12"},
        {bc1tl(-1), InstrId::bc1tl, "bc1tl L_80001000"},
        {dsll32(v0, a0, 4), InstrId::dsll32, "dsll32 $v0, $a0, 4"},
        {teq(a0, a1), InstrId::teq, "teq $a0, $a1"},
        {0x7C000000u, InstrId::invalid, "INVALID 0x7C000000"},
        {sll(v0, a0, 1) | (1u << 21), InstrId::invalid, "INVALID 0x00241040"},  // rs must be 0
    };
    for (const DecodeCase& c : cases) {
        const Instruction in(c.word, 0x80001000);
        EXPECT_EQ(in.id(), c.id) << c.text;
        EXPECT_EQ(in.disassemble(), c.text);
    }
}

TEST_F(Decoder, FieldsAndTargets) {
    const Instruction r(R(a1, a2, a3, 17, 0), 0x80000000);
    EXPECT_EQ(r.rs(), 5u);
    EXPECT_EQ(r.rt(), 6u);
    EXPECT_EQ(r.rd(), 7u);
    EXPECT_EQ(r.sa(), 17u);
    const Instruction f(fop(fmt_s, 0, 3, 5, 7), 0);
    EXPECT_EQ(f.fd(), 3u);
    EXPECT_EQ(f.fs(), 5u);
    EXPECT_EQ(f.ft(), 7u);
    EXPECT_EQ(Instruction(addiu(v0, v0, -2), 0).imm16(), 0xFFFEu);
    // j takes its region from the delay slot's address.
    EXPECT_EQ(Instruction(j(0x00123450), 0x8FFFFFFC).branch_target(), 0x90123450u);
    EXPECT_EQ(Instruction(j(0x00123450), 0).branch_target(), 0x80123450u);
    EXPECT_EQ(Instruction(beq(a0, a1, -0x8000), 0x80100000).branch_target(), 0x80100004u - 0x20000u);
}

TEST_F(Decoder, RegisterWriteDescriptors) {
    struct Case {
        std::uint32_t word;
        bool rd, rt;
    };
    const std::vector<Case> cases = {
        {addu(v0, a0, a1), true, false}, {addiu(v0, a0, 1), false, true}, {lw(v0, 0, a0), false, true},
        {sw(v0, 0, a0), false, false},   {mult(a0, a1), false, false},    {mfhi(v0), true, false},
        {mfc1(v0, 1), false, true},      {mtc1(v0, 1), false, false},     {jalr(ra, t9), true, false},
        {jr(ra), false, false},          {lui(t0, 1), false, true},       {sll(t0, t1, 2), true, false},
    };
    for (const Case& c : cases) {
        const Instruction in(c.word, 0);
        EXPECT_EQ(in.writes_rd(), c.rd) << in.disassemble();
        EXPECT_EQ(in.writes_rt(), c.rt) << in.disassemble();
    }
}

TEST_F(Decoder, PseudoOptionsOnlyChangeTextOrTheOptedIds) {
    auto& o = N64Tarvo::decoder_options();
    o = N64Tarvo::DecoderOptions{};  // every pseudo form on
    EXPECT_EQ(Instruction(beq(a0, zero, 1), 0).mnemonic_text(), "beqz");
    EXPECT_EQ(Instruction(beq(a0, zero, 1), 0).id(), InstrId::beq);
    EXPECT_EQ(Instruction(or_(v0, a0, zero), 0).mnemonic_text(), "move");
    EXPECT_EQ(Instruction(bgezal(zero, 1), 0).mnemonic_text(), "bal");
    o.pseudo_b = false;
    o.pseudo_negu = false;
    EXPECT_EQ(Instruction(b(1), 0).id(), InstrId::beq);
    EXPECT_EQ(Instruction(subu(v0, zero, a0), 0).id(), InstrId::subu);
}

// Every word of the oracle program must decode to the mnemonic the system disassembler prints
// with its aliases off.
TEST_F(Decoder, AgreesWithTheSystemDisassembler) {
#ifndef N64TARVO_ORACLE_LISTING
    GTEST_SKIP() << "mips-linux-gnu binutils not installed";
#else
    auto& o = N64Tarvo::decoder_options();
    // The disassembler prints negu even with its aliases off.
    o = N64Tarvo::DecoderOptions{false, false, false, false, false, false, true};
    std::ifstream listing(N64TARVO_ORACLE_LISTING);
    ASSERT_TRUE(listing.is_open());
    const std::regex line(R"(^\s*[0-9a-f]+:\s+([0-9a-f]{8})\s+(\S+))");
    std::string text;
    int checked = 0;
    while (std::getline(listing, text)) {
        std::smatch m;
        if (!std::regex_search(text, m, line)) continue;
        const std::uint32_t word = static_cast<std::uint32_t>(std::stoul(m[1].str(), nullptr, 16));
        std::string want = m[2].str();
        const Instruction in(word, 0x80000000);
        std::string got = in.mnemonic_text();
        if (word == 0) continue;  // printed as sll
        // Our names for the double signalling forms.
        if (got == "c.df.d") got = "c.sf.d";
        if (got == "c.deq.d") got = "c.seq.d";
        EXPECT_EQ(got, want) << text;
        ++checked;
    }
    EXPECT_GT(checked, 150);
#endif
}

}  // namespace
