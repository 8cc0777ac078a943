/*
 * Describes instructions as data, so a generator can handle a few operation shapes instead of one
 * case per instruction. A table lookup by InstrId gives a record that names its operands
 * symbolically, such as Rs or ImmS16, and the InstructionContext of the current instruction
 * supplies the actual register numbers and immediate. The records therefore stay constant and are
 * shared by all uses of an instruction. Several enums are also used by position, through range
 * tests and an array size, so the order of their values matters.
 */
#pragma once
// Operation records and the four constant tables that map most instructions to a generic
// operation (unary, binary, conditional branch, store).

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "n64tarvo/decoder.hpp"

namespace N64Tarvo {

struct InstructionContext {
    std::uint32_t rd = 0;
    std::uint32_t rs = 0;
    std::uint32_t rt = 0;
    std::uint32_t sa = 0;
    std::uint32_t fd = 0;
    std::uint32_t fs = 0;
    std::uint32_t ft = 0;
    std::uint32_t fcr = 0;
    // Held as the raw 16 bits because the operand kind chooses the reading: 0xFFFC is 65532 as
    // ImmU16 and -4 as ImmS16.
    std::uint16_t imm16 = 0;
    bool reloc_as_reference = false;
    std::uint8_t reloc_type = 0;
    std::uint32_t reloc_section_index = 0;
    std::uint32_t reloc_target_offset = 0;
};

// The order is relied on by the range tests below: GPR operands come first, FPU operands run
// without a gap from FdSingle to FtDword, and the low-word and high-word kinds each form a block
// of three. A new kind put inside one of these ranges is accepted by its test.
enum class Operand : std::uint32_t {
    Rd, Rs, Rt,
    FdSingle, FsSingle, FtSingle,
    FdDouble, FsDouble, FtDouble,
    FdWordLow, FsWordLow, FtWordLow,
    FdWordHigh, FsWordHigh, FtWordHigh,
    FdDword, FsDword, FtDword,
    ImmU16, ImmS16, Sa, Sa32,
    FpuCondition, Hi, Lo, Zero,
};

enum class UnaryOpType : std::uint32_t {
    None, ToS32, ToU32, ToS64, ToU64, Lui, Mask5, Mask6, ToInt32,
    NegateFloat, NegateDouble, AbsFloat, AbsDouble, SqrtFloat, SqrtDouble,
    ConvertSFromW, ConvertWFromS, ConvertDFromW, ConvertWFromD, ConvertDFromS, ConvertSFromD,
    ConvertDFromL, ConvertLFromD, ConvertSFromL, ConvertLFromS,
    TruncateWFromS, TruncateWFromD, TruncateLFromS, TruncateLFromD,
    RoundWFromS, RoundWFromD, RoundLFromS, RoundLFromD,
    CeilWFromS, CeilWFromD, CeilLFromS, CeilLFromD,
    FloorWFromS, FloorWFromD, FloorLFromS, FloorLFromD,
};

enum class BinaryOpType : std::uint32_t {
    Add32, Sub32, Add64, Sub64,
    AddFloat, AddDouble, SubFloat, SubDouble, MulFloat, MulDouble, DivFloat, DivDouble,
    And64, Or64, Nor64, Xor64,
    Sll32, Sll64, Srl32, Srl64, Sra32, Sra64,
    Equal, NotEqual, Less, LessEq, Greater, GreaterEq,
    EqualFloat, LessFloat, LessEqFloat, EqualDouble, LessDouble, LessEqDouble,
    LoadDword, LoadWord, LoadWordU, LoadHalf, LoadHalfU, LoadByte, LoadByteU,
    LoadDwordLeft, LoadDwordRight, LoadWordLeft, LoadWordRight,
    True, False,
};
// Must equal the number of BinaryOpType values, the last of which, False, is 46. It sizes
// binary_op_spellings, so a new type needs both this count and a spelling entry.
inline constexpr std::size_t binary_op_type_count = 47;

enum class StoreOpType : std::uint32_t {
    StoreDword, StoreDwordLeft, StoreDwordRight, StoreWord, StoreWordLeft, StoreWordRight,
    StoreHalf, StoreByte, StoreFpuDword, StoreFpuWord,
};

struct UnaryOp {
    UnaryOpType type;
    Operand output;
    Operand input;
    bool check_fr;
    bool check_nan;
};

// The two arrays are paired by index: operations[i] is the conversion for operands[i], with None
// for an operand that needs no conversion.
struct BinaryOperands {
    std::array<UnaryOpType, 2> operations;
    std::array<Operand, 2> operands;
};

struct BinaryOp {
    BinaryOpType type;
    Operand output;
    BinaryOperands operands;
    bool check_fr;
    bool check_nan;
};

// Comparisons reuse BinaryOpType, so a branch and an instruction that stores a comparison result
// can share one implementation. A likely branch differs from a plain one in that MIPS skips its
// delay slot when the branch is not taken.
struct ConditionalBranchOp {
    BinaryOpType comparison;
    BinaryOperands operands;
    bool link;
    bool likely;
};

// Holds no address operand; the base register and offset have to come from the InstructionContext.
struct StoreOp {
    StoreOpType type;
    Operand value;
};

struct InstrIdHash {
    std::size_t operator()(InstrId id) const noexcept { return static_cast<std::size_t>(id); }
};

// These maps are built during static initialization, so static initializers in other source files
// must not read them: the order between files is not fixed.
extern const std::unordered_map<InstrId, UnaryOp, InstrIdHash> unary_ops;
extern const std::unordered_map<InstrId, BinaryOp, InstrIdHash> binary_ops;
extern const std::unordered_map<InstrId, ConditionalBranchOp, InstrIdHash> conditional_branch_ops;
extern const std::unordered_map<InstrId, StoreOp, InstrIdHash> store_ops;
extern const std::array<std::pair<std::string_view, std::string_view>, binary_op_type_count> binary_op_spellings;

// Operand groups for the register checks.
inline bool is_fpu_operand(Operand o) { return o >= Operand::FdSingle && o <= Operand::FtDword; }
inline bool is_low_word_operand(Operand o) { return o >= Operand::FdWordLow && o <= Operand::FtWordLow; }
inline bool is_high_word_operand(Operand o) { return o >= Operand::FdWordHigh && o <= Operand::FtWordHigh; }
// Needs no lower bound, because Rd is 0 and the underlying type is unsigned.
inline bool is_gpr_operand(Operand o) { return o <= Operand::Rt; }
// The FPU register an FPU operand names.
std::uint32_t fpu_operand_register(Operand o, const InstructionContext& c);
// 0 single, 1 double, -1 neither (for the NaN check).
int fpu_operand_precision(Operand o);

}  // namespace N64Tarvo
