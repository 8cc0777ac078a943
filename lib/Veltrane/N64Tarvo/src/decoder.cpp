// Table-driven VR4300 decoder.

#include "n64tarvo/decoder.hpp"

#include <array>

#include <fmt/format.h>

namespace N64Tarvo {
namespace {

using I = InstrId;

constexpr std::array<std::string_view, static_cast<std::size_t>(InstrId::count)> mnemonic_table = {
#define N64TARVO_TEXT_ENTRY(name, text) text,
    N64TARVO_INSTR_IDS(N64TARVO_TEXT_ENTRY)
#undef N64TARVO_TEXT_ENTRY
};

// Primary opcode table (bits 26..31); SPECIAL, REGIMM and the coprocessors go to sub-tables.
constexpr I op_special = I::count;  // markers for sub-tables, never stored
constexpr std::array<I, 64> opcode_table = {
    op_special, op_special, I::j, I::jal, I::beq, I::bne, I::blez, I::bgtz,
    I::addi, I::addiu, I::slti, I::sltiu, I::andi, I::ori, I::xori, I::lui,
    op_special, op_special, op_special, I::invalid, I::beql, I::bnel, I::blezl, I::bgtzl,
    I::daddi, I::daddiu, I::ldl, I::ldr, I::invalid, I::invalid, I::invalid, I::invalid,
    I::lb, I::lh, I::lwl, I::lw, I::lbu, I::lhu, I::lwr, I::lwu,
    I::sb, I::sh, I::swl, I::sw, I::sdl, I::sdr, I::swr, I::cache,
    I::ll, I::lwc1, I::lwc2, I::pref, I::lld, I::ldc1, I::ldc2, I::ld,
    I::sc, I::swc1, I::swc2, I::invalid, I::scd, I::sdc1, I::sdc2, I::sd,
};

constexpr std::array<I, 64> special_table = {
    I::sll, I::invalid, I::srl, I::sra, I::sllv, I::invalid, I::srlv, I::srav,
    I::jr, I::jalr, I::movz, I::movn, I::syscall, I::break_, I::invalid, I::sync,
    I::mfhi, I::mthi, I::mflo, I::mtlo, I::dsllv, I::invalid, I::dsrlv, I::dsrav,
    I::mult, I::multu, I::div, I::divu, I::dmult, I::dmultu, I::ddiv, I::ddivu,
    I::add, I::addu, I::sub, I::subu, I::and_, I::or_, I::xor_, I::nor,
    I::invalid, I::invalid, I::slt, I::sltu, I::dadd, I::daddu, I::dsub, I::dsubu,
    I::tge, I::tgeu, I::tlt, I::tltu, I::teq, I::invalid, I::tne, I::invalid,
    I::dsll, I::invalid, I::dsrl, I::dsra, I::dsll32, I::invalid, I::dsrl32, I::dsra32,
};

constexpr std::array<I, 32> regimm_table = {
    I::bltz, I::bgez, I::bltzl, I::bgezl, I::invalid, I::invalid, I::invalid, I::invalid,
    I::tgei, I::tgeiu, I::tlti, I::tltiu, I::teqi, I::invalid, I::tnei, I::invalid,
    I::bltzal, I::bgezal, I::bltzall, I::bgezall, I::invalid, I::invalid, I::invalid, I::invalid,
    I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid,
};

// COP1 arithmetic by funct, for fmt S and D (index 0 = S, 1 = D).
constexpr std::array<std::array<I, 64>, 2> fpu_table = {{
    {I::add_s, I::sub_s, I::mul_s, I::div_s, I::sqrt_s, I::abs_s, I::mov_s, I::neg_s,
     I::round_l_s, I::trunc_l_s, I::ceil_l_s, I::floor_l_s, I::round_w_s, I::trunc_w_s, I::ceil_w_s, I::floor_w_s,
     I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid,
     I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid,
     I::invalid, I::cvt_d_s, I::invalid, I::invalid, I::cvt_w_s, I::cvt_l_s, I::invalid, I::invalid,
     I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid,
     I::c_f_s, I::c_un_s, I::c_eq_s, I::c_ueq_s, I::c_olt_s, I::c_ult_s, I::c_ole_s, I::c_ule_s,
     I::c_sf_s, I::c_ngle_s, I::c_seq_s, I::c_ngl_s, I::c_lt_s, I::c_nge_s, I::c_le_s, I::c_ngt_s},
    {I::add_d, I::sub_d, I::mul_d, I::div_d, I::sqrt_d, I::abs_d, I::mov_d, I::neg_d,
     I::round_l_d, I::trunc_l_d, I::ceil_l_d, I::floor_l_d, I::round_w_d, I::trunc_w_d, I::ceil_w_d, I::floor_w_d,
     I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid,
     I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid,
     I::cvt_s_d, I::invalid, I::invalid, I::invalid, I::cvt_w_d, I::cvt_l_d, I::invalid, I::invalid,
     I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid, I::invalid,
     I::c_f_d, I::c_un_d, I::c_eq_d, I::c_ueq_d, I::c_olt_d, I::c_ult_d, I::c_ole_d, I::c_ule_d,
     I::c_df_d, I::c_ngle_d, I::c_deq_d, I::c_ngl_d, I::c_lt_d, I::c_nge_d, I::c_le_d, I::c_ngt_d},
}};

I decode(std::uint32_t w) {
    const std::uint32_t op = w >> 26;
    const std::uint32_t rs = (w >> 21) & 31, rt = (w >> 16) & 31, funct = w & 63;
    const DecoderOptions& opt = decoder_options();
    switch (op) {
        case 0: {
            if (w == 0) return I::nop;
            I id = special_table[funct];
            // Fields that must be zero for the encoding to be valid.
            switch (id) {
                case I::sll: case I::srl: case I::sra: case I::dsll: case I::dsrl: case I::dsra:
                case I::dsll32: case I::dsrl32: case I::dsra32:
                    if (rs != 0) return I::invalid;
                    break;
                case I::jr: if (((w >> 6) & 0x7FFF) != 0) return I::invalid; break;
                case I::jalr: if (rt != 0 || ((w >> 6) & 31) != 0) return I::invalid; break;
                case I::mfhi: case I::mflo: if (rs != 0 || rt != 0 || ((w >> 6) & 31) != 0) return I::invalid; break;
                case I::mthi: case I::mtlo: if (((w >> 6) & 0x7FFF) != 0) return I::invalid; break;
                case I::mult: case I::multu: case I::div: case I::divu: case I::dmult: case I::dmultu:
                case I::ddiv: case I::ddivu:
                    if (((w >> 6) & 0x3FF) != 0) return I::invalid;
                    break;
                case I::subu: if (rs == 0 && opt.pseudo_negu) return I::negu; break;
                default: break;
            }
            return id;
        }
        case 1: return regimm_table[rt];
        case 4: return (rs == 0 && rt == 0 && opt.pseudo_b) ? I::b : I::beq;
        case 6: case 7: case 0x16: case 0x17: return rt == 0 ? opcode_table[op] : I::invalid;
        case 0xF: return rs == 0 ? I::lui : I::invalid;
        case 0x10: {  // COP0
            switch (rs) {
                case 0: return I::mfc0;
                case 1: return I::dmfc0;
                case 2: return I::cfc0;
                case 4: return I::mtc0;
                case 5: return I::dmtc0;
                case 6: return I::ctc0;
                case 8: {
                    static constexpr I bc0[4] = {I::bc0f, I::bc0t, I::bc0fl, I::bc0tl};
                    return rt < 4 ? bc0[rt] : I::invalid;
                }
                default:
                    if (rs >= 0x10) {
                        switch (funct) {
                            case 1: return I::tlbr;
                            case 2: return I::tlbwi;
                            case 6: return I::tlbwr;
                            case 8: return I::tlbp;
                            case 0x18: return I::eret;
                            default: return I::invalid;
                        }
                    }
                    return I::invalid;
            }
        }
        case 0x11: {  // COP1
            switch (rs) {
                case 0: return I::mfc1;
                case 1: return I::dmfc1;
                case 2: return I::cfc1;
                case 4: return I::mtc1;
                case 5: return I::dmtc1;
                case 6: return I::ctc1;
                case 8: {
                    static constexpr I bc1[4] = {I::bc1f, I::bc1t, I::bc1fl, I::bc1tl};
                    return rt < 4 ? bc1[rt] : I::invalid;
                }
                case 0x10: return fpu_table[0][funct];
                case 0x11: return fpu_table[1][funct];
                case 0x14: return funct == 0x20 ? I::cvt_s_w : funct == 0x21 ? I::cvt_d_w : I::invalid;
                case 0x15: return funct == 0x20 ? I::cvt_s_l : funct == 0x21 ? I::cvt_d_l : I::invalid;
                default: return I::invalid;
            }
        }
        case 0x12: {  // COP2
            switch (rs) {
                case 0: return I::mfc2;
                case 2: return I::cfc2;
                case 4: return I::mtc2;
                case 6: return I::ctc2;
                default: return I::invalid;
            }
        }
        default: {
            I id = opcode_table[op];
            return id == op_special ? I::invalid : id;
        }
    }
}

constexpr const char* gpr_names[32] = {
    "$zero", "$at", "$v0", "$v1", "$a0", "$a1", "$a2", "$a3", "$t0", "$t1", "$t2", "$t3", "$t4", "$t5", "$t6", "$t7",
    "$s0", "$s1", "$s2", "$s3", "$s4", "$s5", "$s6", "$s7", "$t8", "$t9", "$k0", "$k1", "$gp", "$sp", "$fp", "$ra",
};

std::string fpr(std::uint32_t n) { return fmt::format("$f{}", n); }

}  // namespace

std::string_view mnemonic(InstrId id) {
    const auto i = static_cast<std::size_t>(id);
    return i < mnemonic_table.size() ? mnemonic_table[i] : "INVALID";
}

DecoderOptions& decoder_options() {
    static DecoderOptions options;
    return options;
}

void configure_decoder() {
    DecoderOptions& o = decoder_options();
    o.pseudo_beqz = false;
    o.pseudo_bnez = false;
    o.pseudo_move = false;
    o.pseudo_not = false;
    o.pseudo_bal = false;
    o.pseudo_b = true;
    o.pseudo_negu = true;
}

Instruction::Instruction(std::uint32_t word, std::uint32_t vram) : word_(word), vram_(vram), id_(decode(word)) {}

bool Instruction::is_branch() const {
    switch (id_) {
        case I::b: case I::beq: case I::bne: case I::blez: case I::bgtz: case I::beql: case I::bnel:
        case I::blezl: case I::bgtzl: case I::bltz: case I::bgez: case I::bltzl: case I::bgezl:
        case I::bltzal: case I::bgezal: case I::bltzall: case I::bgezall:
        case I::bc1f: case I::bc1t: case I::bc1fl: case I::bc1tl:
        case I::bc0f: case I::bc0t: case I::bc0fl: case I::bc0tl:
            return true;
        default:
            return false;
    }
}

bool Instruction::is_jump() const {
    return id_ == I::j || id_ == I::jal || id_ == I::jr || id_ == I::jalr;
}

bool Instruction::writes_rd() const {
    switch (id_) {
        case I::sll: case I::srl: case I::sra: case I::sllv: case I::srlv: case I::srav: case I::jalr:
        case I::movz: case I::movn: case I::mfhi: case I::mflo: case I::dsllv: case I::dsrlv: case I::dsrav:
        case I::add: case I::addu: case I::sub: case I::subu: case I::negu: case I::and_: case I::or_:
        case I::xor_: case I::nor: case I::slt: case I::sltu: case I::dadd: case I::daddu: case I::dsub:
        case I::dsubu: case I::dsll: case I::dsrl: case I::dsra: case I::dsll32: case I::dsrl32: case I::dsra32:
            return true;
        default:
            return false;
    }
}

bool Instruction::writes_rt() const {
    switch (id_) {
        case I::addi: case I::addiu: case I::slti: case I::sltiu: case I::andi: case I::ori: case I::xori:
        case I::lui: case I::daddi: case I::daddiu: case I::ldl: case I::ldr: case I::lb: case I::lh:
        case I::lwl: case I::lw: case I::lbu: case I::lhu: case I::lwr: case I::lwu: case I::ll: case I::lld:
        case I::ld: case I::sc: case I::scd: case I::mfc0: case I::dmfc0: case I::cfc0: case I::mfc1:
        case I::dmfc1: case I::cfc1: case I::mfc2: case I::cfc2:
            return true;
        default:
            return false;
    }
}

std::uint32_t Instruction::branch_target() const {
    if (id_ == I::j || id_ == I::jal) {
        const std::uint32_t region = vram_ == 0 ? 0x80000000u : ((vram_ + 4) & 0xF0000000u);
        return region | (instr_index() << 2);
    }
    return vram_ + 4 + static_cast<std::uint32_t>(simm16() * 4);
}

std::string Instruction::mnemonic_text() const {
    const DecoderOptions& o = decoder_options();
    switch (id_) {
        case I::beq: if (rt() == 0 && o.pseudo_beqz) return "beqz"; break;
        case I::bne: if (rt() == 0 && o.pseudo_bnez) return "bnez"; break;
        case I::or_: case I::addu: case I::daddu: if (rt() == 0 && o.pseudo_move) return "move"; break;
        case I::nor: if (rt() == 0 && o.pseudo_not) return "not"; break;
        case I::bgezal: if (rs() == 0 && o.pseudo_bal) return "bal"; break;
        default: break;
    }
    return std::string(mnemonic(id_));
}

std::string Instruction::disassemble() const {
    const std::string m = mnemonic_text();
    const char* RS = gpr_names[rs()];
    const char* RT = gpr_names[rt()];
    const char* RD = gpr_names[rd()];
    auto label = [&] { return fmt::format("L_{:08X}", branch_target()); };
    switch (id_) {
        case I::invalid: return fmt::format("INVALID 0x{:08X}", word_);
        case I::nop: case I::syscall: case I::break_: case I::sync: case I::tlbr: case I::tlbwi:
        case I::tlbwr: case I::tlbp: case I::eret:
            return m;
        case I::sll: case I::srl: case I::sra: case I::dsll: case I::dsrl: case I::dsra:
        case I::dsll32: case I::dsrl32: case I::dsra32:
            return fmt::format("{} {}, {}, {}", m, RD, RT, sa());
        case I::sllv: case I::srlv: case I::srav: case I::dsllv: case I::dsrlv: case I::dsrav:
            return fmt::format("{} {}, {}, {}", m, RD, RT, RS);
        case I::jr: case I::mthi: case I::mtlo: return fmt::format("{} {}", m, RS);
        case I::jalr: return fmt::format("{} {}, {}", m, RD, RS);
        case I::mfhi: case I::mflo: return fmt::format("{} {}", m, RD);
        case I::mult: case I::multu: case I::div: case I::divu: case I::dmult: case I::dmultu:
        case I::ddiv: case I::ddivu: case I::tge: case I::tgeu: case I::tlt: case I::tltu: case I::teq: case I::tne:
            return fmt::format("{} {}, {}", m, RS, RT);
        case I::negu: return fmt::format("{} {}, {}", m, RD, RT);
        case I::j: case I::b: return fmt::format("{} {}", m, label());
        case I::jal: return fmt::format("{} 0x{:08X}", m, branch_target());
        case I::beq: case I::bne: case I::beql: case I::bnel:
            if (m == "beqz" || m == "bnez") return fmt::format("{} {}, {}", m, RS, label());
            return fmt::format("{} {}, {}, {}", m, RS, RT, label());
        case I::blez: case I::bgtz: case I::blezl: case I::bgtzl: case I::bltz: case I::bgez: case I::bltzl:
        case I::bgezl: case I::bltzal: case I::bgezal: case I::bltzall: case I::bgezall:
            if (m == "bal") return fmt::format("{} {}", m, label());
            return fmt::format("{} {}, {}", m, RS, label());
        case I::bc1f: case I::bc1t: case I::bc1fl: case I::bc1tl: case I::bc0f: case I::bc0t: case I::bc0fl:
        case I::bc0tl:
            return fmt::format("{} {}", m, label());
        case I::tgei: case I::tgeiu: case I::tlti: case I::tltiu: case I::teqi: case I::tnei:
            return fmt::format("{} {}, {}", m, RS, simm16());
        case I::addi: case I::addiu: case I::slti: case I::sltiu: case I::daddi: case I::daddiu:
            return fmt::format("{} {}, {}, {}", m, RT, RS, simm16());
        case I::andi: case I::ori: case I::xori: return fmt::format("{} {}, {}, 0x{:X}", m, RT, RS, imm16());
        case I::lui: return fmt::format("{} {}, 0x{:X}", m, RT, imm16());
        case I::ldl: case I::ldr: case I::lb: case I::lh: case I::lwl: case I::lw: case I::lbu: case I::lhu:
        case I::lwr: case I::lwu: case I::sb: case I::sh: case I::swl: case I::sw: case I::sdl: case I::sdr:
        case I::swr: case I::ll: case I::lld: case I::ld: case I::sc: case I::scd: case I::sd:
            return fmt::format("{} {}, {}({})", m, RT, simm16(), RS);
        case I::cache: case I::pref: return fmt::format("{} 0x{:X}, {}({})", m, rt(), simm16(), RS);
        case I::lwc1: case I::ldc1: case I::swc1: case I::sdc1:
            return fmt::format("{} {}, {}({})", m, fpr(ft()), simm16(), RS);
        case I::lwc2: case I::ldc2: case I::swc2: case I::sdc2:
            return fmt::format("{} ${}, {}({})", m, rt(), simm16(), RS);
        case I::mfc0: case I::dmfc0: case I::mtc0: case I::dmtc0: case I::cfc0: case I::ctc0:
        case I::mfc2: case I::mtc2: case I::cfc2: case I::ctc2:
            return fmt::format("{} {}, ${}", m, RT, rd());
        case I::mfc1: case I::dmfc1: case I::mtc1: case I::dmtc1:
            return fmt::format("{} {}, {}", m, RT, fpr(fs()));
        case I::cfc1: case I::ctc1: return fmt::format("{} {}, $fcr{}", m, RT, fcr());
        default: break;
    }
    // COP1 arithmetic, conversions and compares.
    const std::string_view sv = m;
    if (sv.starts_with("c.")) return fmt::format("{} {}, {}", m, fpr(fs()), fpr(ft()));
    if (id_ == I::add_s || id_ == I::sub_s || id_ == I::mul_s || id_ == I::div_s || id_ == I::add_d ||
        id_ == I::sub_d || id_ == I::mul_d || id_ == I::div_d)
        return fmt::format("{} {}, {}, {}", m, fpr(fd()), fpr(fs()), fpr(ft()));
    if (m == "mov" || m == "movn" || m == "movz" || m == "add" || m == "addu" || m == "sub" || m == "subu" ||
        m == "and" || m == "or" || m == "xor" || m == "nor" || m == "slt" || m == "sltu" || m == "dadd" ||
        m == "daddu" || m == "dsub" || m == "dsubu")
        return fmt::format("{} {}, {}, {}", m, RD, RS, RT);
    if (m == "move") return fmt::format("{} {}, {}", m, RD, RS);
    if (m == "not") return fmt::format("{} {}, {}", m, RD, RS);
    return fmt::format("{} {}, {}", m, fpr(fd()), fpr(fs()));
}

}  // namespace N64Tarvo
