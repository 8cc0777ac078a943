// The four operation tables.

#include "n64tarvo/operations.hpp"

namespace N64Tarvo {
namespace {

using I = InstrId;
using O = Operand;
using U = UnaryOpType;
using B = BinaryOpType;
using S = StoreOpType;

// Shorthand for operands used as they are, with U::None on both sides. Order matters: the first
// argument is the left side, so subu with ops(Rs, Rt) is rs - rt, and a shift passes the value
// first and the amount second.
constexpr BinaryOperands ops(O a, O b) { return {{U::None, U::None}, {a, b}}; }
// Takes each transform next to its operand, then regroups them into one pair of transforms and one
// pair of operands. For srlv, ops(ToU32, Rt, Mask5, Rs) becomes {{ToU32, Mask5}, {Rt, Rs}}: rt is
// cut to 32 bits and shifted by the low five bits of rs. Swapping the two transforms still
// compiles but changes the result.
constexpr BinaryOperands ops(U ua, O a, U ub, O b) { return {{ua, ub}, {a, b}}; }

}  // namespace

// Rows read: transform, destination, source, two flags. The destination follows the instruction's
// semantics and not the field name, so mtc1 and dmtc1 write the Fs field while mfc1 reads it. mfc1
// needs ToInt32 because a GPR is 64 bits wide and must receive the word sign-extended; the
// register plan relies on this when it marks the result Sext::Always. mtc1 needs no transform, as
// its destination is only the low word. The first flag is set on the rows that go from one FPU
// register to another and clear on moves to or from a GPR.
const std::unordered_map<InstrId, UnaryOp, InstrIdHash> unary_ops = {
    {I::lui, {U::Lui, O::Rt, O::ImmU16, false, false}},
    {I::mthi, {U::None, O::Hi, O::Rs, false, false}},
    {I::mtlo, {U::None, O::Lo, O::Rs, false, false}},
    {I::mfhi, {U::None, O::Rd, O::Hi, false, false}},
    {I::mflo, {U::None, O::Rd, O::Lo, false, false}},
    {I::mtc1, {U::None, O::FsWordLow, O::Rt, false, false}},
    {I::mfc1, {U::ToInt32, O::Rt, O::FsWordLow, false, false}},
    {I::dmtc1, {U::None, O::FsDword, O::Rt, false, false}},
    {I::dmfc1, {U::None, O::Rt, O::FsDword, false, false}},
    {I::mov_s, {U::None, O::FdSingle, O::FsSingle, true, false}},
    {I::mov_d, {U::None, O::FdDouble, O::FsDouble, true, false}},
    {I::neg_s, {U::NegateFloat, O::FdSingle, O::FsSingle, true, true}},
    {I::neg_d, {U::NegateDouble, O::FdDouble, O::FsDouble, true, true}},
    {I::abs_s, {U::AbsFloat, O::FdSingle, O::FsSingle, true, true}},
    {I::abs_d, {U::AbsDouble, O::FdDouble, O::FsDouble, true, true}},
    {I::sqrt_s, {U::SqrtFloat, O::FdSingle, O::FsSingle, true, true}},
    {I::sqrt_d, {U::SqrtDouble, O::FdDouble, O::FsDouble, true, true}},
    {I::cvt_s_w, {U::ConvertSFromW, O::FdSingle, O::FsWordLow, true, false}},
    {I::cvt_w_s, {U::ConvertWFromS, O::FdWordLow, O::FsSingle, true, false}},
    {I::cvt_d_w, {U::ConvertDFromW, O::FdDouble, O::FsWordLow, true, false}},
    {I::cvt_w_d, {U::ConvertWFromD, O::FdWordLow, O::FsDouble, true, false}},
    {I::cvt_d_s, {U::ConvertDFromS, O::FdDouble, O::FsSingle, true, true}},
    {I::cvt_s_d, {U::ConvertSFromD, O::FdSingle, O::FsDouble, true, true}},
    {I::cvt_d_l, {U::ConvertDFromL, O::FdDouble, O::FsDword, true, false}},
    {I::cvt_l_d, {U::ConvertLFromD, O::FdDword, O::FsDouble, true, true}},
    {I::cvt_s_l, {U::ConvertSFromL, O::FdSingle, O::FsDword, true, false}},
    {I::cvt_l_s, {U::ConvertLFromS, O::FdDword, O::FsSingle, true, true}},
    {I::trunc_w_s, {U::TruncateWFromS, O::FdWordLow, O::FsSingle, true, false}},
    {I::trunc_w_d, {U::TruncateWFromD, O::FdWordLow, O::FsDouble, true, false}},
    {I::round_w_s, {U::RoundWFromS, O::FdWordLow, O::FsSingle, true, false}},
    {I::round_w_d, {U::RoundWFromD, O::FdWordLow, O::FsDouble, true, false}},
    {I::ceil_w_s, {U::CeilWFromS, O::FdWordLow, O::FsSingle, true, false}},
    {I::ceil_w_d, {U::CeilWFromD, O::FdWordLow, O::FsDouble, true, false}},
    {I::floor_w_s, {U::FloorWFromS, O::FdWordLow, O::FsSingle, true, false}},
    {I::floor_w_d, {U::FloorWFromD, O::FdWordLow, O::FsDouble, true, false}},
};

// The operand transforms carry much of the meaning. srl narrows rt with ToU32 first, but sra
// shifts the full 64-bit value and keeps the low word: for rt = 0x180000000 and a shift of 4, sra
// gives 0x18000000 and srl gives 0x08000000. Variable shifts mask the amount, so sllv by 33 shifts
// by 1. sltiu sign-extends its immediate and then compares unsigned, so 0xFFFF stands for the
// largest 64-bit value. lwl, lwr, ldl and ldr merge into the old rt, an input their rows don't
// list, so code using them must also read the destination.
const std::unordered_map<InstrId, BinaryOp, InstrIdHash> binary_ops = {
    {I::addu, {B::Add32, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::add, {B::Add32, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::negu, {B::Sub32, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::subu, {B::Sub32, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::sub, {B::Sub32, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::daddu, {B::Add64, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::dadd, {B::Add64, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::dsubu, {B::Sub64, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::dsub, {B::Sub64, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::addi, {B::Add32, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::addiu, {B::Add32, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::daddi, {B::Add64, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::daddiu, {B::Add64, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::and_, {B::And64, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::or_, {B::Or64, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::nor, {B::Nor64, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::xor_, {B::Xor64, O::Rd, ops(O::Rs, O::Rt), false, false}},
    {I::andi, {B::And64, O::Rt, ops(O::Rs, O::ImmU16), false, false}},
    {I::ori, {B::Or64, O::Rt, ops(O::Rs, O::ImmU16), false, false}},
    {I::xori, {B::Xor64, O::Rt, ops(O::Rs, O::ImmU16), false, false}},
    {I::sllv, {B::Sll32, O::Rd, ops(U::None, O::Rt, U::Mask5, O::Rs), false, false}},
    {I::dsllv, {B::Sll64, O::Rd, ops(U::None, O::Rt, U::Mask6, O::Rs), false, false}},
    {I::srlv, {B::Srl32, O::Rd, ops(U::ToU32, O::Rt, U::Mask5, O::Rs), false, false}},
    {I::dsrlv, {B::Srl64, O::Rd, ops(U::ToU64, O::Rt, U::Mask6, O::Rs), false, false}},
    {I::srav, {B::Sra32, O::Rd, ops(U::ToS64, O::Rt, U::Mask5, O::Rs), false, false}},
    {I::dsrav, {B::Sra64, O::Rd, ops(U::ToS64, O::Rt, U::Mask6, O::Rs), false, false}},
    {I::sll, {B::Sll32, O::Rd, ops(O::Rt, O::Sa), false, false}},
    {I::dsll, {B::Sll64, O::Rd, ops(O::Rt, O::Sa), false, false}},
    {I::dsll32, {B::Sll64, O::Rd, ops(O::Rt, O::Sa32), false, false}},
    {I::srl, {B::Srl32, O::Rd, ops(U::ToU32, O::Rt, U::None, O::Sa), false, false}},
    {I::dsrl, {B::Srl64, O::Rd, ops(U::ToU64, O::Rt, U::None, O::Sa), false, false}},
    {I::dsrl32, {B::Srl64, O::Rd, ops(U::ToU64, O::Rt, U::None, O::Sa32), false, false}},
    {I::sra, {B::Sra32, O::Rd, ops(U::ToS64, O::Rt, U::None, O::Sa), false, false}},
    {I::dsra, {B::Sra64, O::Rd, ops(U::ToS64, O::Rt, U::None, O::Sa), false, false}},
    {I::dsra32, {B::Sra64, O::Rd, ops(U::ToS64, O::Rt, U::None, O::Sa32), false, false}},
    {I::slt, {B::Less, O::Rd, ops(U::ToS64, O::Rs, U::ToS64, O::Rt), false, false}},
    {I::sltu, {B::Less, O::Rd, ops(U::ToU64, O::Rs, U::ToU64, O::Rt), false, false}},
    {I::slti, {B::Less, O::Rt, ops(U::ToS64, O::Rs, U::None, O::ImmS16), false, false}},
    {I::sltiu, {B::Less, O::Rt, ops(U::ToU64, O::Rs, U::None, O::ImmS16), false, false}},
    {I::add_s, {B::AddFloat, O::FdSingle, ops(O::FsSingle, O::FtSingle), true, true}},
    {I::add_d, {B::AddDouble, O::FdDouble, ops(O::FsDouble, O::FtDouble), true, true}},
    {I::sub_s, {B::SubFloat, O::FdSingle, ops(O::FsSingle, O::FtSingle), true, true}},
    {I::sub_d, {B::SubDouble, O::FdDouble, ops(O::FsDouble, O::FtDouble), true, true}},
    {I::mul_s, {B::MulFloat, O::FdSingle, ops(O::FsSingle, O::FtSingle), true, true}},
    {I::mul_d, {B::MulDouble, O::FdDouble, ops(O::FsDouble, O::FtDouble), true, true}},
    {I::div_s, {B::DivFloat, O::FdSingle, ops(O::FsSingle, O::FtSingle), true, true}},
    {I::div_d, {B::DivDouble, O::FdDouble, ops(O::FsDouble, O::FtDouble), true, true}},
#define N64TARVO_CMP(id, type, kind) {I::id, {B::type, O::FpuCondition, ops(O::Fs##kind, O::Ft##kind), true, false}}
    N64TARVO_CMP(c_f_s, False, Single), N64TARVO_CMP(c_sf_s, False, Single),
    N64TARVO_CMP(c_un_s, False, Single), N64TARVO_CMP(c_ngle_s, False, Single),
    N64TARVO_CMP(c_eq_s, EqualFloat, Single), N64TARVO_CMP(c_seq_s, EqualFloat, Single),
    N64TARVO_CMP(c_ueq_s, EqualFloat, Single), N64TARVO_CMP(c_ngl_s, EqualFloat, Single),
    N64TARVO_CMP(c_olt_s, LessFloat, Single), N64TARVO_CMP(c_lt_s, LessFloat, Single),
    N64TARVO_CMP(c_ult_s, LessFloat, Single), N64TARVO_CMP(c_nge_s, LessFloat, Single),
    N64TARVO_CMP(c_ole_s, LessEqFloat, Single), N64TARVO_CMP(c_le_s, LessEqFloat, Single),
    N64TARVO_CMP(c_ule_s, LessEqFloat, Single), N64TARVO_CMP(c_ngt_s, LessEqFloat, Single),
    N64TARVO_CMP(c_f_d, False, Double), N64TARVO_CMP(c_df_d, False, Double),
    N64TARVO_CMP(c_un_d, False, Double), N64TARVO_CMP(c_ngle_d, False, Double),
    N64TARVO_CMP(c_eq_d, EqualDouble, Double), N64TARVO_CMP(c_deq_d, EqualDouble, Double),
    N64TARVO_CMP(c_ueq_d, EqualDouble, Double), N64TARVO_CMP(c_ngl_d, EqualDouble, Double),
    N64TARVO_CMP(c_olt_d, LessDouble, Double), N64TARVO_CMP(c_lt_d, LessDouble, Double),
    N64TARVO_CMP(c_ult_d, LessDouble, Double), N64TARVO_CMP(c_nge_d, LessDouble, Double),
    N64TARVO_CMP(c_ole_d, LessEqDouble, Double), N64TARVO_CMP(c_le_d, LessEqDouble, Double),
    N64TARVO_CMP(c_ule_d, LessEqDouble, Double), N64TARVO_CMP(c_ngt_d, LessEqDouble, Double),
#undef N64TARVO_CMP
    {I::ld, {B::LoadDword, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::lw, {B::LoadWord, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::lwu, {B::LoadWordU, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::lh, {B::LoadHalf, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::lhu, {B::LoadHalfU, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::lb, {B::LoadByte, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::lbu, {B::LoadByteU, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::ldl, {B::LoadDwordLeft, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::ldr, {B::LoadDwordRight, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::lwl, {B::LoadWordLeft, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::lwr, {B::LoadWordRight, O::Rt, ops(O::Rs, O::ImmS16), false, false}},
    {I::lwc1, {B::LoadWord, O::FtWordLow, ops(O::Rs, O::ImmS16), false, false}},
    {I::ldc1, {B::LoadDword, O::FtDword, ops(O::Rs, O::ImmS16), true, false}},
};

// The first flag marks the linking forms, which write the return address, and the second the
// likely forms, whose delay slot runs only when the branch is taken; bgezall and bltzall set both.
// Tests against zero need ToS64: read as unsigned, 0xFFFFFFFF80000000 would count as positive,
// bltz would never branch and bgez always would. beq and bne need no transform, since equality
// doesn't depend on sign. bc1f and bc1t compare the stored FPU condition with zero, so bc1f
// branches when it is 0.
const std::unordered_map<InstrId, ConditionalBranchOp, InstrIdHash> conditional_branch_ops = {
    {I::beq, {B::Equal, ops(O::Rs, O::Rt), false, false}},
    {I::beql, {B::Equal, ops(O::Rs, O::Rt), false, true}},
    {I::bne, {B::NotEqual, ops(O::Rs, O::Rt), false, false}},
    {I::bnel, {B::NotEqual, ops(O::Rs, O::Rt), false, true}},
    {I::bgez, {B::GreaterEq, ops(U::ToS64, O::Rs, U::None, O::Zero), false, false}},
    {I::bgezl, {B::GreaterEq, ops(U::ToS64, O::Rs, U::None, O::Zero), false, true}},
    {I::bgtz, {B::Greater, ops(U::ToS64, O::Rs, U::None, O::Zero), false, false}},
    {I::bgtzl, {B::Greater, ops(U::ToS64, O::Rs, U::None, O::Zero), false, true}},
    {I::blez, {B::LessEq, ops(U::ToS64, O::Rs, U::None, O::Zero), false, false}},
    {I::blezl, {B::LessEq, ops(U::ToS64, O::Rs, U::None, O::Zero), false, true}},
    {I::bltz, {B::Less, ops(U::ToS64, O::Rs, U::None, O::Zero), false, false}},
    {I::bltzl, {B::Less, ops(U::ToS64, O::Rs, U::None, O::Zero), false, true}},
    {I::bgezal, {B::GreaterEq, ops(U::ToS64, O::Rs, U::None, O::Zero), true, false}},
    {I::bgezall, {B::GreaterEq, ops(U::ToS64, O::Rs, U::None, O::Zero), true, true}},
    {I::bltzal, {B::Less, ops(U::ToS64, O::Rs, U::None, O::Zero), true, false}},
    {I::bltzall, {B::Less, ops(U::ToS64, O::Rs, U::None, O::Zero), true, true}},
    {I::bc1f, {B::Equal, ops(O::FpuCondition, O::Zero), false, false}},
    {I::bc1fl, {B::Equal, ops(O::FpuCondition, O::Zero), false, true}},
    {I::bc1t, {B::NotEqual, ops(O::FpuCondition, O::Zero), false, false}},
    {I::bc1tl, {B::NotEqual, ops(O::FpuCondition, O::Zero), false, true}},
};

// A row names only the value to store; the address, rs plus the sign-extended immediate, is the
// same for every store and isn't listed. The value is the whole operand, and the operation decides
// how much of it reaches memory: sb writes the low 8 bits of rt, sh the low 16. The FPU stores
// take their value from the ft field, so they read just one GPR, the base.
const std::unordered_map<InstrId, StoreOp, InstrIdHash> store_ops = {
    {I::sd, {S::StoreDword, O::Rt}},       {I::sdl, {S::StoreDwordLeft, O::Rt}},
    {I::sdr, {S::StoreDwordRight, O::Rt}}, {I::sw, {S::StoreWord, O::Rt}},
    {I::swl, {S::StoreWordLeft, O::Rt}},   {I::swr, {S::StoreWordRight, O::Rt}},
    {I::sh, {S::StoreHalf, O::Rt}},        {I::sb, {S::StoreByte, O::Rt}},
    {I::sdc1, {S::StoreFpuDword, O::FtDword}}, {I::swc1, {S::StoreFpuWord, O::FtWordLow}},
};

// An entry belongs to an operation only by its position, so the order must match BinaryOpType: a
// new enumerator in the middle needs its entry at the same place. Too many entries fail to
// compile, but missing ones at the end silently become empty pairs. The first part is a function
// or prefix, the second an infix operator, and with both the first applies to the infix result:
// Nor64 of 1 and 2 is ~(1 | 2). Logical and arithmetic right shifts are spelled alike, as are
// signed and unsigned Less; only the casts from the operand transforms tell them apart.
const std::array<std::pair<std::string_view, std::string_view>, binary_op_type_count> binary_op_spellings = {{
    {"ADD32", ""}, {"SUB32", ""}, {"", "+"}, {"", "-"}, {"", "+"}, {"", "+"}, {"", "-"}, {"", "-"},
    {"MUL_S", ""}, {"MUL_D", ""}, {"DIV_S", ""}, {"DIV_D", ""}, {"", "&"}, {"", "|"}, {"~", "|"}, {"", "^"},
    {"S32", "<<"}, {"", "<<"}, {"S32", ">>"}, {"", ">>"}, {"S32", ">>"}, {"", ">>"},
    {"", "=="}, {"", "!="}, {"", "<"}, {"", "<="}, {"", ">"}, {"", ">="},
    {"", "=="}, {"", "<"}, {"", "<="}, {"", "=="}, {"", "<"}, {"", "<="},
    {"LD", ""}, {"MEM_W", ""}, {"MEM_WU", ""}, {"MEM_H", ""}, {"MEM_HU", ""}, {"MEM_B", ""}, {"MEM_BU", ""},
    {"do_ldl", ""}, {"do_ldr", ""}, {"do_lwl", ""}, {"do_lwr", ""}, {"", ""}, {"", ""},
}};

// Gives the register number only; the low and high word operands of a register return the same
// number, so the caller must pick the half itself. Anything not listed falls to ft, including GPR
// and immediate operands, so callers must pass an FPU operand.
std::uint32_t fpu_operand_register(Operand o, const InstructionContext& c) {
    switch (o) {
        case O::FdSingle: case O::FdDouble: case O::FdWordLow: case O::FdWordHigh: case O::FdDword: return c.fd;
        case O::FsSingle: case O::FsDouble: case O::FsWordLow: case O::FsWordHigh: case O::FsDword: return c.fs;
        default: return c.ft;
    }
}

// Returns 0 for single, 1 for double and -1 for any operand outside both ranges. For cvt_d_s the
// destination gives 1 and the source 0, so each operand has to be asked separately. The range
// tests depend on the declaration order of Operand: the Fd, Fs and Ft forms of each precision must
// stay together with Fd first and Ft last, and an enumerator placed between them would be taken
// for that precision.
int fpu_operand_precision(Operand o) {
    if (o >= O::FdSingle && o <= O::FtSingle) return 0;
    if (o >= O::FdDouble && o <= O::FtDouble) return 1;
    return -1;
}

}  // namespace N64Tarvo
