#pragma once
// MIPS VR4300 instruction decoder: ids, fields, targets, register-write descriptors and
// mnemonic text for the live translator. Table-driven on opcode, funct, rt and fmt.

#include <cstdint>
#include <string>
#include <string_view>

namespace N64Tarvo {

#define N64TARVO_INSTR_IDS(X) \
    X(invalid, "INVALID") \
    X(nop, "nop") X(sll, "sll") X(srl, "srl") X(sra, "sra") X(sllv, "sllv") X(srlv, "srlv") \
    X(srav, "srav") X(jr, "jr") X(jalr, "jalr") X(movz, "movz") X(movn, "movn") \
    X(syscall, "syscall") X(break_, "break") X(sync, "sync") X(mfhi, "mfhi") X(mthi, "mthi") \
    X(mflo, "mflo") X(mtlo, "mtlo") X(dsllv, "dsllv") X(dsrlv, "dsrlv") X(dsrav, "dsrav") \
    X(mult, "mult") X(multu, "multu") X(div, "div") X(divu, "divu") X(dmult, "dmult") \
    X(dmultu, "dmultu") X(ddiv, "ddiv") X(ddivu, "ddivu") X(add, "add") X(addu, "addu") \
    X(sub, "sub") X(subu, "subu") X(negu, "negu") X(and_, "and") X(or_, "or") X(xor_, "xor") \
    X(nor, "nor") X(slt, "slt") X(sltu, "sltu") X(dadd, "dadd") X(daddu, "daddu") \
    X(dsub, "dsub") X(dsubu, "dsubu") X(tge, "tge") X(tgeu, "tgeu") X(tlt, "tlt") \
    X(tltu, "tltu") X(teq, "teq") X(tne, "tne") X(dsll, "dsll") X(dsrl, "dsrl") \
    X(dsra, "dsra") X(dsll32, "dsll32") X(dsrl32, "dsrl32") X(dsra32, "dsra32") \
    X(bltz, "bltz") X(bgez, "bgez") X(bltzl, "bltzl") X(bgezl, "bgezl") X(tgei, "tgei") \
    X(tgeiu, "tgeiu") X(tlti, "tlti") X(tltiu, "tltiu") X(teqi, "teqi") X(tnei, "tnei") \
    X(bltzal, "bltzal") X(bgezal, "bgezal") X(bltzall, "bltzall") X(bgezall, "bgezall") \
    X(j, "j") X(jal, "jal") X(b, "b") X(beq, "beq") X(bne, "bne") X(blez, "blez") \
    X(bgtz, "bgtz") X(addi, "addi") X(addiu, "addiu") X(slti, "slti") X(sltiu, "sltiu") \
    X(andi, "andi") X(ori, "ori") X(xori, "xori") X(lui, "lui") X(beql, "beql") \
    X(bnel, "bnel") X(blezl, "blezl") X(bgtzl, "bgtzl") X(daddi, "daddi") \
    X(daddiu, "daddiu") X(ldl, "ldl") X(ldr, "ldr") X(lb, "lb") X(lh, "lh") X(lwl, "lwl") \
    X(lw, "lw") X(lbu, "lbu") X(lhu, "lhu") X(lwr, "lwr") X(lwu, "lwu") X(sb, "sb") \
    X(sh, "sh") X(swl, "swl") X(sw, "sw") X(sdl, "sdl") X(sdr, "sdr") X(swr, "swr") \
    X(cache, "cache") X(ll, "ll") X(lwc1, "lwc1") X(lwc2, "lwc2") X(pref, "pref") \
    X(lld, "lld") X(ldc1, "ldc1") X(ldc2, "ldc2") X(ld, "ld") X(sc, "sc") X(swc1, "swc1") \
    X(swc2, "swc2") X(scd, "scd") X(sdc1, "sdc1") X(sdc2, "sdc2") X(sd, "sd") \
    X(mfc0, "mfc0") X(dmfc0, "dmfc0") X(cfc0, "cfc0") X(mtc0, "mtc0") X(dmtc0, "dmtc0") \
    X(ctc0, "ctc0") X(bc0f, "bc0f") X(bc0t, "bc0t") X(bc0fl, "bc0fl") X(bc0tl, "bc0tl") \
    X(tlbr, "tlbr") X(tlbwi, "tlbwi") X(tlbwr, "tlbwr") X(tlbp, "tlbp") X(eret, "eret") \
    X(mfc1, "mfc1") X(dmfc1, "dmfc1") X(cfc1, "cfc1") X(mtc1, "mtc1") X(dmtc1, "dmtc1") \
    X(ctc1, "ctc1") X(bc1f, "bc1f") X(bc1t, "bc1t") X(bc1fl, "bc1fl") X(bc1tl, "bc1tl") \
    X(mfc2, "mfc2") X(mtc2, "mtc2") X(cfc2, "cfc2") X(ctc2, "ctc2") \
    X(add_s, "add.s") X(sub_s, "sub.s") X(mul_s, "mul.s") X(div_s, "div.s") \
    X(sqrt_s, "sqrt.s") X(abs_s, "abs.s") X(mov_s, "mov.s") X(neg_s, "neg.s") \
    X(round_l_s, "round.l.s") X(trunc_l_s, "trunc.l.s") X(ceil_l_s, "ceil.l.s") \
    X(floor_l_s, "floor.l.s") X(round_w_s, "round.w.s") X(trunc_w_s, "trunc.w.s") \
    X(ceil_w_s, "ceil.w.s") X(floor_w_s, "floor.w.s") X(cvt_d_s, "cvt.d.s") \
    X(cvt_w_s, "cvt.w.s") X(cvt_l_s, "cvt.l.s") \
    X(c_f_s, "c.f.s") X(c_un_s, "c.un.s") X(c_eq_s, "c.eq.s") X(c_ueq_s, "c.ueq.s") \
    X(c_olt_s, "c.olt.s") X(c_ult_s, "c.ult.s") X(c_ole_s, "c.ole.s") X(c_ule_s, "c.ule.s") \
    X(c_sf_s, "c.sf.s") X(c_ngle_s, "c.ngle.s") X(c_seq_s, "c.seq.s") X(c_ngl_s, "c.ngl.s") \
    X(c_lt_s, "c.lt.s") X(c_nge_s, "c.nge.s") X(c_le_s, "c.le.s") X(c_ngt_s, "c.ngt.s") \
    X(add_d, "add.d") X(sub_d, "sub.d") X(mul_d, "mul.d") X(div_d, "div.d") \
    X(sqrt_d, "sqrt.d") X(abs_d, "abs.d") X(mov_d, "mov.d") X(neg_d, "neg.d") \
    X(round_l_d, "round.l.d") X(trunc_l_d, "trunc.l.d") X(ceil_l_d, "ceil.l.d") \
    X(floor_l_d, "floor.l.d") X(round_w_d, "round.w.d") X(trunc_w_d, "trunc.w.d") \
    X(ceil_w_d, "ceil.w.d") X(floor_w_d, "floor.w.d") X(cvt_s_d, "cvt.s.d") \
    X(cvt_w_d, "cvt.w.d") X(cvt_l_d, "cvt.l.d") \
    X(c_f_d, "c.f.d") X(c_un_d, "c.un.d") X(c_eq_d, "c.eq.d") X(c_ueq_d, "c.ueq.d") \
    X(c_olt_d, "c.olt.d") X(c_ult_d, "c.ult.d") X(c_ole_d, "c.ole.d") X(c_ule_d, "c.ule.d") \
    X(c_df_d, "c.df.d") X(c_ngle_d, "c.ngle.d") X(c_deq_d, "c.deq.d") X(c_ngl_d, "c.ngl.d") \
    X(c_lt_d, "c.lt.d") X(c_nge_d, "c.nge.d") X(c_le_d, "c.le.d") X(c_ngt_d, "c.ngt.d") \
    X(cvt_s_w, "cvt.s.w") X(cvt_d_w, "cvt.d.w") X(cvt_s_l, "cvt.s.l") X(cvt_d_l, "cvt.d.l")

enum class InstrId : std::uint16_t {
#define N64TARVO_ENUM_ENTRY(name, text) name,
    N64TARVO_INSTR_IDS(N64TARVO_ENUM_ENTRY)
#undef N64TARVO_ENUM_ENTRY
    count
};

std::string_view mnemonic(InstrId id);

// Process-wide decoder options: which pseudo-instructions the decoder produces. Each is on
// by default, as in common MIPS disassemblers.
struct DecoderOptions {
    bool pseudo_beqz = true;  // beq rs, zero   -> beqz  (not produced when off)
    bool pseudo_bnez = true;  // bne rs, zero   -> bnez
    bool pseudo_move = true;  // or/addu/daddu rd, rs, zero -> move
    bool pseudo_not = true;   // nor rd, rs, zero -> not
    bool pseudo_bal = true;   // bgezal zero    -> bal
    bool pseudo_b = true;     // beq zero, zero -> b
    bool pseudo_negu = true;  // subu rd, zero, rt -> negu
};
DecoderOptions& decoder_options();

// The translator's decoder set-up: no beqz, bnez, move, not or bal (those decode as beq,
// bne, or, nor and bgezal); b and negu stay on.
void configure_decoder();

// One decoded instruction. The pseudo forms that exist only as text (beqz, bnez, move,
// not, bal) keep the id of the real instruction and change only `mnemonic_text()`.
class Instruction {
public:
    Instruction() = default;
    Instruction(std::uint32_t word, std::uint32_t vram);

    InstrId id() const { return id_; }
    std::uint32_t word() const { return word_; }
    std::uint32_t vram() const { return vram_; }

    std::uint32_t rs() const { return (word_ >> 21) & 31; }
    std::uint32_t rt() const { return (word_ >> 16) & 31; }
    std::uint32_t rd() const { return (word_ >> 11) & 31; }
    std::uint32_t sa() const { return (word_ >> 6) & 31; }
    std::uint32_t fd() const { return (word_ >> 6) & 31; }
    std::uint32_t fs() const { return (word_ >> 11) & 31; }
    std::uint32_t ft() const { return (word_ >> 16) & 31; }
    std::uint32_t fcr() const { return (word_ >> 11) & 31; }
    std::uint32_t cop0_reg() const { return (word_ >> 11) & 31; }
    std::uint16_t imm16() const { return static_cast<std::uint16_t>(word_); }
    std::int32_t simm16() const { return static_cast<std::int16_t>(word_); }
    std::uint32_t instr_index() const { return word_ & 0x03FFFFFFu; }

    bool is_valid() const { return id_ != InstrId::invalid; }
    // Conditional branches of every kind, b included (not j).
    bool is_branch() const;
    bool is_jump() const;  // j, jal, jr, jalr
    bool writes_rd() const;
    bool writes_rt() const;
    // Target of j, jal (region of the delay slot) and of branches (delay slot + offset * 4).
    std::uint32_t branch_target() const;

    // The mnemonic as printed (pseudo forms per the decoder options).
    std::string mnemonic_text() const;
    // Mnemonic and operands; branch and j targets as "L_XXXXXXXX", jal targets as "0xXXXXXXXX".
    std::string disassemble() const;

private:
    std::uint32_t word_ = 0;
    std::uint32_t vram_ = 0;
    InstrId id_ = InstrId::invalid;
};

}  // namespace N64Tarvo
