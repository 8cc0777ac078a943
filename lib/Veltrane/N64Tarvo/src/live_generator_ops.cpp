// The live generator's data operations: integer and floating-point arithmetic, loads and
// stores with the console's memory layout, multiply and divide, and the FPU control word.

#include "live_generator_state.hpp"
#include "n64tarvo/live_generator.hpp"
#include "n64tarvo/rounding.hpp"

namespace N64Tarvo {

using namespace emit;
using asmjit::Imm;
using B = BinaryOpType;
using U = UnaryOpType;
using O = Operand;

namespace {

// Offset from S1 of FPU register 0. The 32 GPR slots of 8 bytes each come first (32 * 8 = 0x100),
// and FPU register n then sits at 0x100 + 8 * n, so register 12 is at 0x160.
constexpr std::int32_t fpr_base = 0x100;
// hi and lo of a function that keeps them in its frame (see RegisterPlan::hi_lo_in_frame).
constexpr std::int32_t hi_frame_offset = 0;
constexpr std::int32_t lo_frame_offset = 8;
// Offset from S1 of a pointer, not of a value. fpu_mem makes the generated code load it to reach
// the low word of an odd-numbered FPU register, which lies 8 * (n - 1) bytes from where the
// pointer leads.
constexpr std::int32_t odd_single_ptr_offset = 0x210;

// The GPR's 64-bit slot in the context. While the GPR is held in a host register the slot may be
// out of date, so callers ask host_register first or run write_back_registers before they read it.
x86::Mem gpr_slot(std::uint32_t n) { return x86::qword_ptr(S1, static_cast<std::int32_t>(8 * n)); }

// Anything other than Rd and Rs is taken as Rt, so the caller must already know that o is a GPR
// operand; an immediate would quietly come back as the number of rt.
std::uint32_t gpr_number(O o, const InstructionContext& c) {
    return o == O::Rd ? c.rd : o == O::Rs ? c.rs : c.rt;
}

// A range test, so it depends on the single-precision operands being next to each other in the
// enum, from FdSingle to FtSingle.
bool is_single(O o) { return o >= O::FdSingle && o <= O::FtSingle; }
bool is_immediate(O o) { return o == O::ImmU16 || o == O::ImmS16 || o == O::Sa || o == O::Sa32 || o == O::Zero; }

x86::Gp low32(const x86::Gp& r) { return r.r32(); }

// Sa32 is the default case and serves shifts by 32 to 63: sa = 4 gives 36. O::Zero would land
// there too and come out as sa + 32, so callers have to deal with Zero before asking.
std::int64_t immediate_value(O o, const InstructionContext& c) {
    switch (o) {
        case O::ImmU16: return c.imm16;
        case O::ImmS16: return static_cast<std::int16_t>(c.imm16);
        case O::Sa: return c.sa;
        default: return c.sa + 32;
    }
}

}  // namespace

// Immediate forms of the common operations (the value fits in 32 bits sign-extended); a in R0,
// result in R0. False when the type has no immediate form here.
bool LiveGenerator::emit_immediate_form(BinaryOpType type, std::int64_t imm, UnaryOpType u1) {
    x86::Assembler& a = emitter_->a();
    const Imm v(imm);
    const bool is_signed = u1 == U::ToS64;
    // al is written only after R0 has been compared, and the movzx then clears the rest of R0. The
    // immediate is sign-extended to 64 bits for the unsigned condition as well, as sltiu wants:
    // 0xFFFF becomes -1, the largest unsigned value.
    auto set_compare = [&](x86::CondCode cc) {
        a.cmp(R0, v);
        a.set(cc, x86::al);
        a.movzx(x86::eax, x86::al);
    };
    // Writing eax clears the upper half of R0. This is emitted even when the type then turns out
    // to have no form here; process_binary_op repeats it on its general path, with the same
    // result.
    if (u1 == U::ToU32) a.mov(x86::eax, x86::eax);
    switch (type) {
        // A 32-bit write leaves the upper half of R0 zero, while the guest register must hold the
        // result sign-extended, hence the movsxd: 0x7FFFFFFF + 1 gives 0x80000000, stored as
        // 0xFFFFFFFF80000000.
        case B::Add32: a.add(x86::eax, v); a.movsxd(R0, x86::eax); return true;
        case B::Sub32: a.sub(x86::eax, v); a.movsxd(R0, x86::eax); return true;
        case B::Add64: a.add(R0, v); return true;
        case B::Sub64: a.sub(R0, v); return true;
        case B::And64: a.and_(R0, v); return true;
        case B::Or64: a.or_(R0, v); return true;
        case B::Xor64: a.xor_(R0, v); return true;
        case B::Sll32: a.shl(x86::eax, Imm(imm & 31)); a.movsxd(R0, x86::eax); return true;
        case B::Srl32: a.shr(x86::eax, Imm(imm & 31)); a.movsxd(R0, x86::eax); return true;
        // The shift works on all 64 bits before the low word is taken, so upper bits move down
        // into the result: 0x0000000100000000 shifted by 4 gives 0x10000000. A 32-bit sar would
        // give 0 here.
        case B::Sra32: a.sar(R0, Imm(imm & 31)); a.movsxd(R0, x86::eax); return true;
        case B::Sll64: a.shl(R0, Imm(imm & 63)); return true;
        case B::Srl64: a.shr(R0, Imm(imm & 63)); return true;
        case B::Sra64: a.sar(R0, Imm(imm & 63)); return true;
        case B::Less: set_compare(is_signed ? x86::CondCode::kL : x86::CondCode::kB); return true;
        case B::LoadWord: a.movsxd(R0, x86::dword_ptr(S0, R0, 0, static_cast<std::int32_t>(imm))); return true;
        case B::LoadWordU: a.mov(x86::eax, x86::dword_ptr(S0, R0, 0, static_cast<std::int32_t>(imm))); return true;
        case B::LoadDword:
            // Memory keeps each 32-bit word in host byte order, with the more significant word of
            // a doubleword first. A 64-bit host load therefore has its halves swapped:
            // 0x1122334455667788 arrives as 0x5566778811223344, and rotating by 32 puts it right.
            a.mov(R0, x86::qword_ptr(S0, R0, 0, static_cast<std::int32_t>(imm)));
            a.rol(R0, 32);
            return true;
        // Halfword and byte loads are among the types that end here: their address needs an XOR
        // after base and offset are added, which a single memory operand can't express. R0 still
        // holds a for the general path.
        default: return false;
    }
}

// Emits an operation whose output GPR lives in a host register, working in that register where it
// can instead of going through R0. Each false return comes before the first widen or emitted
// instruction, so process_binary_op can carry on with its general path as if this had not been
// called.
bool LiveGenerator::emit_held_binary(const BinaryOp& op, const InstructionContext& c) {
    const O out = op.output, in1 = op.operands.operands[0], in2 = op.operands.operands[1];
    const U u1 = op.operands.operations[0], u2 = op.operands.operations[1];
    if (!is_gpr_operand(out)) return false;
    const x86::Gp* held_out = host_register(gpr_number(out, c));
    if (!held_out) return false;
    const x86::Gp h = *held_out;
    const B type = op.type;
    // O::Zero counts as an immediate elsewhere but not here, since it carries no value; source()
    // turns it into the constant 0 instead.
    const bool immediate2 = is_immediate(in2) && in2 != O::Zero;
    switch (type) {
        case B::Add32: case B::Sub32: case B::Add64: case B::Sub64: case B::And64: case B::Or64: case B::Xor64:
        case B::Less:
            break;
        case B::Sll32: case B::Srl32: case B::Sra32: case B::Sll64: case B::Srl64: case B::Sra64:
            if (!immediate2) return false;  // variable shifts need the count in cl
            break;
        case B::LoadWord: case B::LoadWordU: case B::LoadDword: case B::LoadHalf: case B::LoadHalfU: case B::LoadByte:
        case B::LoadByteU:
            // The load code at the end takes its offset from s2.value and never looks at s2.reg,
            // so a register offset has to be turned away here.
            if (!immediate2) return false;
            break;
        default: return false;
    }
    // Srl32 shifts the 32-bit half of the register, so the zero extension is already part of it.
    // For the other types it would need an instruction of its own, which only the general path
    // emits.
    if (u1 == U::ToU32 && type != B::Srl32) return false;
    if (u2 == U::Mask5 || u2 == U::Mask6) return false;
    // The first source has to be a GPR. The lea forms of Add32 rely on this, as they read s1.reg
    // without testing for an immediate.
    if (!is_gpr_operand(in1) || !(is_gpr_operand(in2) || is_immediate(in2))) return false;

    // 32-bit operations read only the low halves of their sources; the logical operations and
    // the compares give the same low half (and a sign-extended value) from sign-extended sources,
    // so they work in 32 bits when every register source is a held low half. Every other form
    // reads whole registers.
    const std::uint32_t n1 = is_gpr_operand(in1) ? gpr_number(in1, c) : 0;
    // Number 0 also stands for an operand that is no GPR at all, so the operand kind has to be
    // tested as well wherever n1 or n2 is used to identify a source register.
    const std::uint32_t n2 = is_gpr_operand(in2) ? gpr_number(in2, c) : 0;
    auto narrow_source = [&](std::uint32_t n) { return known_sext32(n); };
    bool narrow = false;
    switch (type) {
        // The low 32 bits of a sum, a difference or a left shift don't depend on the upper halves
        // of the sources, and Srl32 reads only the low half by definition, so these four need no
        // check.
        case B::Add32: case B::Sub32: case B::Sll32: case B::Srl32: narrow = true; break;
        // The 64-bit shift of Sra32 pulls upper bits into the low word, so 32 bits suffice only if
        // the upper half is known to be copies of the sign bit.
        case B::Sra32: narrow = narrow_source(n1); break;
        case B::And64: case B::Or64: case B::Xor64: case B::Less: narrow = narrow_source(n1) && narrow_source(n2); break;
        default: break;
    }
    // A register that holds only a low half has upper bits that don't belong to the guest value.
    // They must be made good before a 64-bit operation or an address calculation reads them; the
    // loads take this path through the default case.
    if (!narrow) {
        widen(n1);
        widen(n2);
    }
    const std::uint32_t out_gpr = gpr_number(out, c);

    // Sources: a host register (held, or loaded into R0 / R1), the constant 0, or an immediate.
    x86::Assembler& a = emitter_->a();
    // A source is in one of three states: the constant 0 (O::Zero or GPR 0), an immediate in
    // value, or a host register in reg. reg is set only when both flags are false, so test them
    // before using it.
    struct Src {
        bool zero = false;
        bool imm = false;
        std::int64_t value = 0;
        x86::Gp reg;
    };
    // A GPR that isn't held is loaded from its slot as a whole 64-bit value, so it suits both the
    // narrow and the wide forms. Only this case emits an instruction and overwrites the scratch
    // register.
    auto source = [&](O o, const x86::Gp& scratch) {
        Src s;
        if (is_immediate(o)) {
            if (o == O::Zero) s.zero = true;
            else {
                s.imm = true;
                s.value = immediate_value(o, c);
            }
            return s;
        }
        const std::uint32_t n = gpr_number(o, c);
        if (n == 0) s.zero = true;
        else if (const x86::Gp* held = host_register(n)) s.reg = *held;
        else {
            a.mov(scratch, gpr_slot(n));
            s.reg = scratch;
        }
        return s;
    };

    // A 32-bit add or subtract into h where one source is h itself and the other lives in the
    // context reads that source's low word straight from its slot.
    auto in_context = [&](O o) {
        return is_gpr_operand(o) && gpr_number(o, c) != 0 && host_register(gpr_number(o, c)) == nullptr;
    };
    // This has to come before source() below, which would emit a load of the context operand into
    // R0 or R1 that these forms don't need.
    if (type == B::Add32 || type == B::Sub32) {
        const bool h_is_1 = is_gpr_operand(in1) && host_register(n1) == held_out;
        const bool h_is_2 = is_gpr_operand(in2) && host_register(n2) == held_out;
        auto low_slot = [&](std::uint32_t n) { return x86::dword_ptr(S1, static_cast<std::int32_t>(8 * n)); };
        // With rd = rs = r2 held and rt = r9 in the context, addu becomes a single add of the
        // dword at S1 + 72. The result is marked as a low half, which puts off the sign extension
        // until something needs the whole register.
        if (h_is_1 && !h_is_2 && in_context(in2)) {
            if (type == B::Add32) a.add(h.r32(), low_slot(n2));
            else a.sub(h.r32(), low_slot(n2));
            set_low32(out_gpr, true);
            return true;
        }
        // Addition can swap its sources but subtraction can't: in1 - h is formed as -h + in1. With
        // h = 3 and in1 = 10, neg gives -3 and the add gives 7.
        if (h_is_2 && !h_is_1 && in_context(in1)) {
            if (type == B::Sub32) a.neg(h.r32());
            a.add(h.r32(), low_slot(n1));
            set_low32(out_gpr, true);
            return true;
        }
    }
    const Src s1 = source(in1, R0), s2 = source(in2, R1);
    // Compares host registers by id, to find out whether writing h would destroy a source that is
    // still needed. A zero or an immediate never matches.
    auto same = [](const Src& s, const x86::Gp& r) { return !s.zero && !s.imm && s.reg.id() == r.id(); };
    // h = s (64-bit copy).
    auto move_to_h = [&](const Src& s) {
        if (s.zero) a.xor_(h.r32(), h.r32());
        else if (s.imm) a.mov(h, Imm(s.value));
        else if (s.reg.id() != h.id()) a.mov(h, s.reg);
    };
    auto apply = [&](auto&& emit_op, const Src& s) {
        if (s.imm) emit_op(h, Imm(s.value));
        else emit_op(h, s.reg);
    };

    switch (type) {
        case B::Add32:
            // Both sources are the constant 0. A 32-bit xor clears the whole host register, so the
            // result is whole and sign-extended at once.
            if (s1.zero && s2.zero) {
                a.xor_(h.r32(), h.r32());
                set_whole_sext32(out_gpr);
            } else if (s2.zero || s1.zero) {
                // Adding zero is how MIPS code loads a small constant or copies a 32-bit value. An
                // immediate is written sign-extended to all 64 bits: 0xFFFC as a signed 16-bit
                // value gives -4, or 0xFFFFFFFFFFFFFFFC, so no later widening is needed.
                const Src& s = s2.zero ? s1 : s2;
                if (s.imm) {
                    a.mov(h, Imm(static_cast<std::int64_t>(static_cast<std::int32_t>(s.value))));
                    set_whole_sext32(out_gpr);
                } else {
                    // Even when the source is h itself and no copy is emitted, the marking below
                    // is needed: addu sign-extends the low word, which can change the upper half
                    // of a register that held a full 64-bit value.
                    if (s.reg.id() != h.id()) a.mov(h.r32(), s.reg.r32());
                    set_low32(out_gpr, true);
                }
            } else {
                // lea adds two sources into a third register without a copy first, and stays
                // correct when h is one of them. Unknown upper halves in the sources do no harm,
                // because only the low 32 bits of the sum are kept.
                if (s2.imm) a.lea(h.r32(), x86::ptr(s1.reg, static_cast<std::int32_t>(s2.value)));
                else a.lea(h.r32(), x86::ptr(s1.reg, s2.reg));
                set_low32(out_gpr, true);
            }
            return true;
        case B::Sub32: {
            // h = s1 - h as -h + s1 when h is the subtrahend (and not also the minuend).
            if (same(s2, h) && !same(s1, h) && !s1.imm) {
                a.neg(h.r32());
                if (!s1.zero) a.add(h.r32(), s1.reg.r32());
                set_low32(out_gpr, true);
                return true;
            }
            // Worked out in h itself unless h is the subtrahend.
            const x86::Gp w = same(s2, h) ? R0 : h;
            // All steps here are 32-bit. They read only the low words, and whatever they leave in
            // the upper half is covered by the low-half mark.
            if (s1.zero) a.xor_(w.r32(), w.r32());
            else if (s1.imm) a.mov(w.r32(), Imm(s1.value));
            else if (s1.reg.id() != w.id()) a.mov(w.r32(), s1.reg.r32());
            if (s2.imm) a.sub(w.r32(), Imm(s2.value));
            else if (!s2.zero) a.sub(w.r32(), s2.reg.r32());
            if (w.id() != h.id()) a.mov(h.r32(), w.r32());
            set_low32(out_gpr, true);
            return true;
        }
        case B::Add64: case B::Or64: case B::Xor64: case B::And64: case B::Sub64: {
            auto emit_op = [&](const x86::Gp& d, const auto& src) {
                switch (type) {
                    case B::Add64: a.add(d, src); break;
                    case B::Or64: a.or_(d, src); break;
                    case B::Xor64: a.xor_(d, src); break;
                    case B::And64: a.and_(d, src); break;
                    default: a.sub(d, src); break;
                }
            };
            // And with zero is 0 whatever the other source is. Taking it out first lets the code
            // below treat a zero source as one that leaves the other unchanged, which is true of
            // or, xor and add but not of and.
            if (type == B::And64 && (s1.zero || s2.zero)) {
                a.xor_(h.r32(), h.r32());
                set_whole_sext32(out_gpr);
                return true;
            }
            if (narrow) {
                // Low halves in, low half out.
                auto emit_op32 = [&](const x86::Gp& d, const Src& src) {
                    const x86::Gp d32 = d.r32();
                    if (src.imm) {
                        const Imm v(src.value);
                        type == B::Or64 ? a.or_(d32, v) : type == B::Xor64 ? a.xor_(d32, v) : a.and_(d32, v);
                    } else {
                        const x86::Gp r = src.reg.r32();
                        type == B::Or64 ? a.or_(d32, r) : type == B::Xor64 ? a.xor_(d32, r) : a.and_(d32, r);
                    }
                };
                auto move32 = [&](const Src& src) {
                    if (src.zero) a.xor_(h.r32(), h.r32());
                    else if (src.imm) a.mov(h.r32(), Imm(src.value));
                    else if (src.reg.id() != h.id()) a.mov(h.r32(), src.reg.r32());
                };
                // The remaining types are or and xor, for which a zero source leaves a plain copy
                // of the other. With two zeros, move32 receives s2 and clears h.
                if (s1.zero || s2.zero) move32(s1.zero ? s2 : s1);
                else if (same(s2, h)) emit_op32(h, s1);
                else {
                    move32(s1);
                    emit_op32(h, s2);
                }
                // A zero or an immediate alone is already whole.
                const bool whole = (s1.zero || (s1.imm && s1.value >= 0)) && (s2.zero || (s2.imm && s2.value >= 0));
                if (whole) set_whole_sext32(out_gpr);
                else set_low32(out_gpr, true);
                return true;
            }
            // A mask of at most 31 bits leaves a non-negative 32-bit value.
            if (type == B::And64 && s2.imm && s2.value >= 0 && s2.value <= 0x7FFFFFFF) set_whole_sext32(out_gpr);
            else set_low32(out_gpr, false);
            if (s2.zero) {
                move_to_h(s1);
                return true;
            }
            // Sub64 is left out because 0 - s2 isn't a copy. It goes on to the negation if s2 is
            // h, and otherwise to clearing h and subtracting s2.
            if (s1.zero && type != B::Sub64) {
                move_to_h(s2);
                return true;
            }
            if (same(s2, h) && !same(s1, h)) {
                if (type == B::Sub64) {
                    // h = s1 - h
                    a.neg(h);
                    if (!s1.zero) a.add(h, s1.reg);
                } else {
                    apply(emit_op, s1);
                }
                return true;
            }
            // By now s2 isn't h unless s1 is h as well, so the copy can't destroy a source still
            // to be read.
            move_to_h(s1);
            apply(emit_op, s2);
            return true;
        }
        case B::Less: {
            const bool is_signed = u1 == U::ToS64;
            // Sign-extended values order the same as their low halves, signed and unsigned.
            x86::Gp lhs = R0;
            if (s1.zero) a.xor_(x86::eax, x86::eax);
            else lhs = s1.reg;
            if (narrow) lhs = lhs.r32();
            if (s2.zero) a.cmp(lhs, Imm(0));
            else if (s2.imm) a.cmp(lhs, Imm(s2.value));
            else a.cmp(lhs, narrow ? s2.reg.r32() : s2.reg);
            // setcc writes just one byte, so the result goes through al and movzx spreads it over
            // h. The value is 0 or 1, which is whole and sign-extended.
            a.set(is_signed ? x86::CondCode::kL : x86::CondCode::kB, x86::al);
            a.movzx(h.r32(), x86::al);
            set_whole_sext32(out_gpr);
            return true;
        }
        case B::Sll32: case B::Srl32: case B::Sra32: case B::Sll64: case B::Srl64: case B::Sra64: {
            if (s1.zero) {
                a.xor_(h.r32(), h.r32());
                set_whole_sext32(out_gpr);
                return true;
            }
            // Sa32 amounts already include the 32, so sa = 4 arrives as 36 and passes the mask of
            // 63 unchanged. The 32-bit shifts keep five bits.
            const std::int64_t amount = s2.value & (type == B::Sll32 || type == B::Srl32 || type == B::Sra32 ? 31 : 63);
            switch (type) {
                case B::Sll32:
                    if (!same(s1, h)) a.mov(h.r32(), s1.reg.r32());
                    a.shl(h.r32(), Imm(amount));
                    break;
                // Only a shift by 0 can leave bit 31 set. The result is then negative as a guest
                // value, so even a logical right shift needs the sign extension that the low-half
                // mark promises.
                case B::Srl32:
                    if (!same(s1, h)) a.mov(h.r32(), s1.reg.r32());
                    a.shr(h.r32(), Imm(amount));
                    break;
                case B::Sra32:
                    // A whole source shifts in 64 bits (its upper half reaches the low word);
                    // a sign-extended one gives the same low word in 32 bits.
                    if (narrow) {
                        if (!same(s1, h)) a.mov(h.r32(), s1.reg.r32());
                        a.sar(h.r32(), Imm(amount));
                    } else {
                        move_to_h(s1);
                        a.sar(h, Imm(amount));
                    }
                    break;
                case B::Sll64: move_to_h(s1); a.shl(h, Imm(amount)); break;
                case B::Srl64: move_to_h(s1); a.shr(h, Imm(amount)); break;
                default: move_to_h(s1); a.sar(h, Imm(amount)); break;
            }
            // The 32-bit shifts count as low halves even where Sra32 shifted all 64 bits: the
            // guest result is the low word sign-extended, and the upper half left in h isn't it.
            set_low32(out_gpr, type == B::Sll32 || type == B::Srl32 || type == B::Sra32);
            return true;
        }
        default: break;
    }
    // Loads: host address S0 + base + offset. The signed and the narrow unsigned loads give
    // sign-extended values; lwu and ld may not.
    if (type == B::LoadWordU || type == B::LoadDword) set_low32(out_gpr, false);
    else set_whole_sext32(out_gpr);
    // A memory operand needs a base register, so for GPR 0 the constant 0 is put in R0 and the
    // address comes down to S0 + offset.
    if (s1.zero) {
        a.xor_(x86::eax, x86::eax);
    }
    const x86::Gp base = s1.zero ? R0 : s1.reg;
    const auto offset = static_cast<std::int32_t>(s2.value);
    switch (type) {
        case B::LoadWord: a.movsxd(h, x86::dword_ptr(S0, base, 0, offset)); return true;
        case B::LoadWordU: a.mov(h.r32(), x86::dword_ptr(S0, base, 0, offset)); return true;
        case B::LoadDword:
            a.mov(h, x86::qword_ptr(S0, base, 0, offset));
            a.rol(h, 32);
            return true;
        default: break;
    }
    // The address is formed in R0 so that a held base keeps its value. Words lie in host byte
    // order, so the XOR finds the guest's byte or halfword within its word: guest byte 5 is at 5 ^
    // 3 = 6, guest halfword 2 at 2 ^ 2 = 0. It must follow the addition, since it depends on the
    // final address.
    a.lea(R0, x86::ptr(base, offset));
    a.xor_(R0, Imm(type == B::LoadHalf || type == B::LoadHalfU ? 2 : 3));
    // The unsigned loads write the 32-bit register, which clears the upper half too. The signed
    // ones extend to 64 bits, so all four match the whole, sign-extended state recorded above.
    switch (type) {
        case B::LoadHalf: a.movsx(h, x86::word_ptr(S0, R0)); break;
        case B::LoadHalfU: a.movzx(h.r32(), x86::word_ptr(S0, R0)); break;
        case B::LoadByte: a.movsx(h, x86::byte_ptr(S0, R0)); break;
        default: a.movzx(h.r32(), x86::byte_ptr(S0, R0)); break;
    }
    return true;
}

// Gives the memory operand of an FPU register, with its size taken from the operand kind. For an
// odd low-word register it also emits a load of the pointer into scratch, so scratch must stay
// untouched until the operand has been used. False means the operand is a high word or no FPU
// operand.
bool LiveGenerator::fpu_mem(O o, const InstructionContext& c, const x86::Gp& scratch, x86::Mem& out) {
    if (!is_fpu_operand(o) || is_high_word_operand(o)) return false;
    const std::uint32_t n = fpu_operand_register(o, c);
    if (is_low_word_operand(o)) {
        // Example: register 5 is reached at pointer + 32, that is 8 * (5 - 1). An even register
        // needs no pointer and is addressed straight from S1.
        if (n & 1) {
            emitter_->a().mov(scratch, x86::qword_ptr(S1, odd_single_ptr_offset));
            out = x86::dword_ptr(scratch, static_cast<std::int32_t>(8 * (n - 1)));
        } else {
            out = x86::dword_ptr(S1, fpr_base + static_cast<std::int32_t>(8 * n));
        }
        return true;
    }
    if (is_single(o)) out = x86::dword_ptr(S1, fpr_base + static_cast<std::int32_t>(8 * n));
    else out = x86::qword_ptr(S1, fpr_base + static_cast<std::int32_t>(8 * n));
    return true;
}

// Puts the operand's value in dst as a full 64-bit value, whatever width a held GPR has at the
// moment. False means that error() was called, so callers simply return.
bool LiveGenerator::load_int(O o, const InstructionContext& c, const x86::Gp& dst) {
    x86::Assembler& a = emitter_->a();
    switch (o) {
        case O::Rd: case O::Rs: case O::Rt: {
            const std::uint32_t n = gpr_number(o, c);
            if (n == 0) a.xor_(low32(dst), low32(dst));
            else if (const x86::Gp* h = host_register(n)) {
                // If dst is the very register that holds the GPR, it is widened in place and its
                // record changes with it. Otherwise only the copy is sign-extended, and the held
                // register stays a low half.
                if (holds_low32(n)) {
                    if (h->id() == dst.id()) widen(n);
                    else a.movsxd(dst, h->r32());
                } else if (h->id() != dst.id()) {
                    a.mov(dst, *h);
                }
            } else a.mov(dst, gpr_slot(n));
            return true;
        }
        // A 32-bit mov clears the upper half, which is right for values that are never negative.
        // ImmS16 needs the 64-bit form to carry its sign: 0x8000 becomes -32768.
        case O::ImmU16: a.mov(low32(dst), Imm(std::uint32_t{c.imm16})); return true;
        case O::ImmS16: a.mov(dst, Imm(std::int64_t{static_cast<std::int16_t>(c.imm16)})); return true;
        case O::Sa: a.mov(low32(dst), Imm(c.sa)); return true;
        case O::Sa32: a.mov(low32(dst), Imm(c.sa + 32)); return true;
        case O::Zero: a.xor_(low32(dst), low32(dst)); return true;
        case O::FpuCondition:
            // Leaving the switch hands the operand to fpu_mem, which refuses it, and the
            // translation fails instead of reading a register that now holds a GPR.
            if (state_->fpu_condition_lent) break;
            a.mov(dst, S2);
            return true;
        case O::Hi:
            if (state_->hi_lo_lent) break;
            if (state_->hi_lo_in_frame) a.mov(dst, x86::qword_ptr(x86::rsp, hi_frame_offset));
            else a.mov(dst, S3);
            return true;
        case O::Lo:
            if (state_->hi_lo_lent) break;
            if (state_->hi_lo_in_frame) a.mov(dst, x86::qword_ptr(x86::rsp, lo_frame_offset));
            else a.mov(dst, S4);
            return true;
        default: break;
    }
    x86::Mem m;
    // dst can serve as the scratch register because the pointer in it is needed only until the
    // load, which then replaces it with the value.
    if (!fpu_mem(o, c, dst, m)) {
        error();
        return false;
    }
    // A 32-bit value from an FPU register is sign-extended on its way to a GPR, as mfc1 does:
    // 0xBF800000 becomes 0xFFFFFFFFBF800000.
    if (is_low_word_operand(o) || is_single(o)) a.movsxd(dst, m);
    else a.mov(dst, m);
    return true;
}

// Stores a full 64-bit src into the operand. scratch is used only for an odd-numbered FPU register
// and must differ from src, because the pointer is loaded into it before src is stored.
bool LiveGenerator::store_int(O o, const InstructionContext& c, const x86::Gp& src, const x86::Gp& scratch) {
    x86::Assembler& a = emitter_->a();
    switch (o) {
        case O::Rd: case O::Rs: case O::Rt: {
            const std::uint32_t n = gpr_number(o, c);
            // Writes to GPR 0 are dropped, which keeps it zero.
            if (n == 0) return true;
            if (const x86::Gp* h = host_register(n)) {
                if (h->id() != src.id()) a.mov(*h, src);
                // This is needed even when src is the held register itself: a low-half record left
                // over from an earlier result would later sign-extend bit 31 over a valid upper
                // half.
                set_low32(n, false);
            } else {
                a.mov(gpr_slot(n), src);
            }
            return true;
        }
        // A function whose scan found no use of these has lent their registers to GPRs; a use
        // the scan missed fails the translation rather than overwriting a GPR.
        case O::FpuCondition:
            if (state_->fpu_condition_lent) break;
            a.mov(S2, src);
            return true;
        case O::Hi:
            if (state_->hi_lo_lent) break;
            if (state_->hi_lo_in_frame) a.mov(x86::qword_ptr(x86::rsp, hi_frame_offset), src);
            else a.mov(S3, src);
            return true;
        case O::Lo:
            if (state_->hi_lo_lent) break;
            if (state_->hi_lo_in_frame) a.mov(x86::qword_ptr(x86::rsp, lo_frame_offset), src);
            else a.mov(S4, src);
            return true;
        default: break;
    }
    x86::Mem m;
    if (!fpu_mem(o, c, scratch, m)) {
        error();
        return false;
    }
    // Singles and low words write four bytes only, so the other half of the 8-byte slot keeps its
    // contents.
    if (is_low_word_operand(o) || is_single(o)) a.mov(m, low32(src));
    else a.mov(m, src);
    return true;
}

// Loads the run-time address of the relocation's target into dst. No other register is changed,
// which the store path and the binary operations depend on.
bool LiveGenerator::load_reloc_address(const InstructionContext& c, const x86::Gp& dst) {
    // Imports, events and absolute symbols have no entry in either address table.
    std::uint32_t index = c.reloc_section_index;
    if (index >= section_index_event) {
        error();
        return false;
    }
    const std::int32_t* table;
    if (c.reloc_as_reference) {
        table = inputs_.reference_section_addresses;
        if (index >= inputs_.reference_section_count) table = nullptr;
    } else {
        // Only local relocations are renumbered, and the bounds test against local_section_count
        // below applies to the number after the change. An empty remap leaves the index as it is.
        if (!inputs_.section_index_remap.empty()) {
            if (index >= inputs_.section_index_remap.size()) {
                error();
                return false;
            }
            index = inputs_.section_index_remap[index] & 0xFFFF;
        }
        table = inputs_.local_section_addresses;
        if (index >= inputs_.local_section_count) table = nullptr;
    }
    if (!table) {
        error();
        return false;
    }
    x86::Assembler& a = emitter_->a();
    // The address of the table entry goes into the code, not the entry's value, so each run of the
    // code reads the section address current at that time. The table therefore has to stay in
    // place as long as the generated code can run.
    a.mov(dst, Imm(reinterpret_cast<std::uint64_t>(table + index)));
    a.movsxd(dst, x86::dword_ptr(dst));
    if (c.reloc_target_offset != 0) {
        // The offset is added in 32 bits and the sum sign-extended again, so the result is a guest
        // address in the form a GPR would hold it: 0x80120000 + 0x8000 becomes 0xFFFFFFFF80128000.
        a.add(low32(dst), Imm(c.reloc_target_offset));
        a.movsxd(dst, low32(dst));
    }
    return true;
}

void LiveGenerator::process_binary_op(const BinaryOp& op, const InstructionContext& c) {
    const O out = op.output, in1 = op.operands.operands[0], in2 = op.operands.operands[1];
    // The result would be dropped, so nothing is emitted at all. For a load this means memory
    // isn't read either.
    if (is_gpr_operand(out) && gpr_number(out, c) == 0) return;
    // A low word is accepted only as the destination of a word load, which is the shape of lwc1.
    // The floating-point code below relies on this when it hands out one scratch register several
    // times.
    if (is_low_word_operand(in1) || is_low_word_operand(in2) ||
        (is_low_word_operand(out) && op.type != B::LoadWord) || is_high_word_operand(out) ||
        is_high_word_operand(in1) || is_high_word_operand(in2)) {
        error();
        return;
    }
    // Another range test on the enum: the load types must stay together, from LoadDword to
    // LoadWordRight.
    const bool is_load = op.type >= B::LoadDword && op.type <= B::LoadWordRight;
    if (c.reloc_type != 0) {
        // A relocation replaces the immediate, so there must be one to replace. Only additions and
        // loads are accepted, as they are the operations that join the low part of an address to a
        // base.
        if (c.reloc_type != 6 || !is_immediate(in2) || !(op.type == B::Add32 || op.type == B::Add64 || is_load)) {
            error();
            return;
        }
    }
    const U u1 = op.operands.operations[0], u2 = op.operands.operations[1];
    if (!(u1 == U::None || u1 == U::ToU32 || u1 == U::ToS64 || u1 == U::ToU64) ||
        !(u2 == U::None || u2 == U::ToS64 || u2 == U::ToU64 || u2 == U::Mask5 || u2 == U::Mask6)) {
        error();
        return;
    }
    x86::Assembler& a = emitter_->a();

    // Floating point.
    switch (op.type) {
        case B::AddFloat: case B::SubFloat: case B::MulFloat: case B::DivFloat:
        case B::AddDouble: case B::SubDouble: case B::MulDouble: case B::DivDouble: {
            x86::Mem m1, m2, mo;
            // R1 can be the scratch register for all three operands because fpu_mem uses it only
            // for low words, and those were refused above. Otherwise the second pointer would
            // overwrite the first.
            if (!fpu_mem(in1, c, R1, m1) || !fpu_mem(in2, c, R1, m2) || !fpu_mem(out, c, R1, mo)) {
                error();
                return;
            }
            const bool d = op.type == B::AddDouble || op.type == B::SubDouble || op.type == B::MulDouble || op.type == B::DivDouble;
            if (d) {
                a.movsd(x86::xmm0, m1);
                switch (op.type) {
                    case B::AddDouble: a.addsd(x86::xmm0, m2); break;
                    case B::SubDouble: a.subsd(x86::xmm0, m2); break;
                    case B::MulDouble: a.mulsd(x86::xmm0, m2); break;
                    default: a.divsd(x86::xmm0, m2); break;
                }
                a.movsd(mo, x86::xmm0);
            } else {
                a.movss(x86::xmm0, m1);
                switch (op.type) {
                    case B::AddFloat: a.addss(x86::xmm0, m2); break;
                    case B::SubFloat: a.subss(x86::xmm0, m2); break;
                    case B::MulFloat: a.mulss(x86::xmm0, m2); break;
                    default: a.divss(x86::xmm0, m2); break;
                }
                a.movss(mo, x86::xmm0);
            }
            return;
        }
        case B::EqualFloat: case B::LessFloat: case B::LessEqFloat:
        case B::EqualDouble: case B::LessDouble: case B::LessEqDouble: {
            x86::Mem m1, m2;
            if (!fpu_mem(in1, c, R1, m1) || !fpu_mem(in2, c, R1, m2)) {
                error();
                return;
            }
            // Depends on the double compares coming after the single ones in the enum.
            const bool d = op.type >= B::EqualDouble;
            auto load = [&](const x86::Xmm& r, const x86::Mem& m) { d ? a.movsd(r, m) : a.movss(r, m); };
            auto ucom = [&](const x86::Xmm& r, const x86::Mem& m) { d ? a.ucomisd(r, m) : a.ucomiss(r, m); };
            // Ordered comparisons: an unordered operand gives 0.
            if (op.type == B::EqualFloat || op.type == B::EqualDouble) {
                // An unordered compare sets the zero flag as well as the parity flag, so sete
                // alone would call a NaN equal. The parity test turns that case into 0. cl is free
                // because no integer operand has been loaded yet.
                load(x86::xmm0, m1);
                ucom(x86::xmm0, m2);
                a.setnp(x86::al);
                a.sete(x86::cl);
                a.and_(x86::al, x86::cl);
            } else {
                // The operands are swapped because the above conditions are false when the carry
                // flag is set, and an unordered compare sets it. For a = 1 and b = 2 the compare
                // of 2 with 1 is above, so a < b gives 1; a NaN on either side gives 0. The plain
                // below condition would take a NaN as less.
                load(x86::xmm0, m2);
                ucom(x86::xmm0, m1);  // flags of (b ? a)
                if (op.type == B::LessFloat || op.type == B::LessDouble) a.seta(x86::al);
                else a.setae(x86::al);
            }
            a.movzx(x86::eax, x86::al);
            store_int(out, c, R0, R2);
            return;
        }
        case B::True:
            error();
            return;
        case B::False:
            a.xor_(x86::eax, x86::eax);
            store_int(out, c, R0, R2);
            return;
        default: break;
    }

    // The held forms take their immediate from the instruction word, so an operation with a
    // relocation has to go the long way, where the immediate comes from the target's address.
    if (c.reloc_type == 0 && emit_held_binary(op, c)) return;

    // Integer operations: a in R0, b in R1.
    if (!load_int(in1, c, R0)) return;
    if (c.reloc_type == 0 && (in2 == O::ImmU16 || in2 == O::ImmS16 || in2 == O::Sa || in2 == O::Sa32) &&
        emit_immediate_form(op.type, immediate_value(in2, c), u1)) {
        store_int(out, c, R0, R2);
        return;
    }
    if (c.reloc_type != 0) {
        // Only the low 16 bits of the address are used, sign-extended as an instruction's
        // immediate would be. The relocated Lui in process_unary_op makes up for a negative low
        // part, so the two must be changed together.
        if (!load_reloc_address(c, R1)) return;
        a.movsx(R1, x86::cx);
    } else if (!load_int(in2, c, R1)) {
        return;
    }
    // With None, ToS64 and ToU64 the bits in R0 stay as they are; the signed or unsigned reading
    // shows only in the condition chosen for the compares.
    if (u1 == U::ToU32) a.mov(x86::eax, x86::eax);
    const bool is_signed = u1 == U::ToS64;
    auto set_compare = [&](x86::CondCode cc) {
        a.cmp(R0, R1);
        a.set(cc, x86::al);
        a.movzx(x86::eax, x86::al);
    };
    switch (op.type) {
        case B::Add32: a.add(x86::eax, x86::ecx); a.movsxd(R0, x86::eax); break;
        case B::Sub32: a.sub(x86::eax, x86::ecx); a.movsxd(R0, x86::eax); break;
        case B::Add64: a.add(R0, R1); break;
        case B::Sub64: a.sub(R0, R1); break;
        case B::And64: a.and_(R0, R1); break;
        case B::Or64: a.or_(R0, R1); break;
        case B::Xor64: a.xor_(R0, R1); break;
        case B::Nor64: a.or_(R0, R1); a.not_(R0); break;
        // x86 masks 32-bit shift counts to 5 bits and 64-bit ones to 6, as the MIPS shifts do.
        case B::Sll32: a.shl(x86::eax, x86::cl); a.movsxd(R0, x86::eax); break;
        case B::Srl32: a.shr(x86::eax, x86::cl); a.movsxd(R0, x86::eax); break;
        // The shift is a 64-bit one, for which the host would use six bits of the count, while
        // MIPS uses five. A count of 33 must shift by 1, hence the explicit mask.
        case B::Sra32: a.and_(x86::ecx, 31); a.sar(R0, x86::cl); a.movsxd(R0, x86::eax); break;
        case B::Sll64: a.shl(R0, x86::cl); break;
        case B::Srl64: a.shr(R0, x86::cl); break;
        case B::Sra64: a.sar(R0, x86::cl); break;
        case B::Equal: set_compare(x86::CondCode::kE); break;
        case B::NotEqual: set_compare(x86::CondCode::kNE); break;
        case B::Less: set_compare(is_signed ? x86::CondCode::kL : x86::CondCode::kB); break;
        case B::LessEq: set_compare(is_signed ? x86::CondCode::kLE : x86::CondCode::kBE); break;
        case B::Greater: set_compare(is_signed ? x86::CondCode::kG : x86::CondCode::kA); break;
        case B::GreaterEq: set_compare(is_signed ? x86::CondCode::kGE : x86::CondCode::kAE); break;
        case B::LoadDword:
            a.add(R0, R1);
            // As with the immediate loads, the 64-bit read has its two words swapped and the
            // rotation restores their order.
            a.mov(R0, x86::qword_ptr(S0, R0));
            a.rol(R0, 32);
            break;
        case B::LoadWord: a.add(R0, R1); a.movsxd(R0, x86::dword_ptr(S0, R0)); break;
        case B::LoadWordU: a.add(R0, R1); a.mov(x86::eax, x86::dword_ptr(S0, R0)); break;
        // The XOR picks the guest's halfword or byte out of a word kept in host byte order, so it
        // has to be applied to the finished sum, not to base or offset alone.
        case B::LoadHalf: a.add(R0, R1); a.xor_(R0, 2); a.movsx(R0, x86::word_ptr(S0, R0)); break;
        case B::LoadHalfU: a.add(R0, R1); a.xor_(R0, 2); a.movzx(x86::eax, x86::word_ptr(S0, R0)); break;
        case B::LoadByte: a.add(R0, R1); a.xor_(R0, 3); a.movsx(R0, x86::byte_ptr(S0, R0)); break;
        case B::LoadByteU: a.add(R0, R1); a.xor_(R0, 3); a.movzx(x86::eax, x86::byte_ptr(S0, R0)); break;
        // Reads the aligned word or doubleword around the address, shifts the wanted bytes into
        // place and merges them into the old output. With word 0x11223344 at offset 1, lwl shifts
        // left by 8 for 0x22334400 and keeps the old low byte; lwr shifts right by 16 for 0x1122
        // and keeps the old upper part.
        case B::LoadWordLeft: case B::LoadWordRight: case B::LoadDwordLeft: case B::LoadDwordRight: {
            const bool dword = op.type == B::LoadDwordLeft || op.type == B::LoadDwordRight;
            const bool left = op.type == B::LoadWordLeft || op.type == B::LoadDwordLeft;
            const int m = dword ? 7 : 3;
            a.add(R0, R1);
            // The offset within the aligned unit goes to R1 because a variable shift takes its
            // count from cl. R0 is then rounded down to the aligned address.
            a.mov(R1, R0);
            a.and_(R1, m);
            a.and_(R0, ~static_cast<std::int64_t>(m));
            if (dword) {
                a.mov(R0, x86::qword_ptr(S0, R0));
                a.rol(R0, 32);
            } else {
                a.movsxd(R0, x86::dword_ptr(S0, R0));
            }
            // The right forms count from the other end, (m - offset) * 8: for a word at offset 1
            // that is (3 - 1) * 8 = 16, and at offset 3 it is 0, which loads the full word.
            if (!left) {
                a.neg(R1);
                a.add(R1, m);
            }
            a.shl(R1, 3);
            if (dword) {
                // The mask takes the same shift as the data and so marks the bits that come from
                // memory. The word mask is then sign-extended: where it covers bit 31, the upper
                // half of the register is replaced with the loaded sign, and otherwise the old
                // upper half is kept.
                a.mov(R2, Imm(-1));
                left ? a.shl(R2, x86::cl) : a.shr(R2, x86::cl);
            } else {
                a.mov(x86::edx, Imm(0xFFFFFFFFu));
                left ? a.shl(x86::edx, x86::cl) : a.shr(x86::edx, x86::cl);
                a.movsxd(R2, x86::edx);
            }
            left ? a.shl(R0, x86::cl) : a.shr(R0, x86::cl);
            // The left shift pushed bits of the word above bit 31. Extending again from bit 31
            // replaces them with the sign of the shifted word.
            if (!dword && left) a.movsxd(R0, x86::eax);
            // out = (old & ~mask) | (loaded & mask); the output is a GPR other than 0.
            a.and_(R0, R2);
            a.not_(R2);
            if (!is_gpr_operand(out)) return error();
            // The old output is an input here, upper half included, so a held low half has to be
            // made whole before it is merged.
            widen(gpr_number(out, c));
            if (const x86::Gp* h = host_register(gpr_number(out, c))) a.and_(R2, *h);
            else a.and_(R2, gpr_slot(gpr_number(out, c)));
            a.or_(R0, R2);
            break;
        }
        default:
            error();
            return;
    }
    store_int(out, c, R0, R2);
}

void LiveGenerator::process_unary_op(const UnaryOp& op, const InstructionContext& c) {
    const O out = op.output, in = op.input;
    if (is_gpr_operand(out) && gpr_number(out, c) == 0) return;
    if ((is_low_word_operand(out) && is_low_word_operand(in)) || is_high_word_operand(out) || is_high_word_operand(in)) {
        error();
        return;
    }
    x86::Assembler& a = emitter_->a();
    if (c.reloc_type != 0) {
        if (op.type != U::Lui || in != O::ImmU16 || c.reloc_type != 5) {
            error();
            return;
        }
        // Forms the upper part as the address minus its sign-extended low half, so that adding
        // that low half later restores the address. For 0x80128000 the low half is -0x8000 and the
        // result is 0x80130000; 0x80130000 - 0x8000 is the address again.
        if (!load_reloc_address(c, R0)) return;
        a.movsx(R1, x86::ax);
        a.sub(R0, R1);
        store_int(out, c, R0, R2);
        return;
    }
    auto float_in = [&](x86::Mem& m) { return fpu_mem(in, c, R2, m); };
    auto float_out = [&](x86::Mem& m) { return fpu_mem(out, c, R2, m); };
    // Calls a C rounding function with the value in xmm0 and takes the result from eax or rax. The
    // output operand is worked out only after the call, as its scratch register R2 doesn't survive
    // one, and reload_registers has to leave R0 alone because the result is still there.
    auto call_round = [&](const void* fn, bool is_double_in, bool wide_out) {
        x86::Mem mi;
        if (!float_in(mi)) return error();
        is_double_in ? a.movsd(x86::xmm0, mi) : a.movss(x86::xmm0, mi);
        write_back_registers();
        emitter_->call_c(fn);
        reload_registers();
        x86::Mem mo;
        if (!float_out(mo)) return error();
        wide_out ? a.mov(mo, x86::rax) : a.mov(mo, x86::eax);
    };
    // emit_multiply_divide has already put the wanted half of the product in rd, so the matching
    // move emits nothing. hi and lo weren't written in that case, so if this is any other move
    // from them the translation fails instead of reading an old value.
    if (const std::uint8_t due = state_->fused_move_due; due != 0 && (in == O::Hi || in == O::Lo)) {
        state_->fused_move_due = 0;
        const bool from_hi = (due & RegisterPlan::fused_from_hi) != 0;
        if (op.type != U::None || out != O::Rd || c.rd != (due & 31u) || from_hi != (in == O::Hi)) return error();
        return;
    }
    switch (op.type) {
        case U::None:
            // A move into or out of a host-held GPR goes straight between the two places.
            if (is_gpr_operand(out)) {
                const std::uint32_t to = gpr_number(out, c);
                if (const x86::Gp* h = host_register(to)) {
                    // Held to held: the copy keeps the source's width.
                    const std::uint32_t from = is_gpr_operand(in) ? gpr_number(in, c) : 0;
                    if (const x86::Gp* src = host_register(from)) {
                        // Both properties are read before anything is recorded for the target,
                        // since source and target may be the same GPR.
                        const bool low = holds_low32(from), sext = known_sext32(from);
                        if (src->id() != h->id()) a.mov(*h, *src);
                        if (low) set_low32(to, true);
                        else if (sext) set_whole_sext32(to);
                        else set_low32(to, false);
                        return;
                    }
                    // Loads straight into the held register, which also serves as the scratch for
                    // an odd FPU register's pointer. load_int leaves a full 64-bit value, so the
                    // low-half mark is cleared.
                    load_int(in, c, *h);
                    set_low32(to, false);
                    return;
                }
                if (is_gpr_operand(in))
                    if (const x86::Gp* h = host_register(gpr_number(in, c))) {
                        // The destination takes the full 64-bit value, so a low half must be
                        // widened before the register is stored directly.
                        widen(gpr_number(in, c));
                        store_int(out, c, *h, R2);
                        return;
                    }
            }
            if (!load_int(in, c, R0)) return;
            store_int(out, c, R0, R2);
            return;
        case U::ToS32:
        case U::ToInt32:
            if (!load_int(in, c, R0)) return;
            a.movsxd(R0, x86::eax);
            store_int(out, c, R0, R2);
            return;
        case U::Lui:
            if (in != O::ImmU16 && in != O::ImmS16) return error();
            if (const x86::Gp* h = is_gpr_operand(out) ? host_register(gpr_number(out, c)) : nullptr) {
                // The shifted immediate is known now, so it becomes one constant: 0x8012 gives
                // 0xFFFFFFFF80120000. The casts matter, as the shift is done unsigned and the
                // result then sign-extended from 32 bits.
                a.mov(*h, Imm(static_cast<std::int64_t>(static_cast<std::int32_t>(std::uint32_t{c.imm16} << 16))));
                set_whole_sext32(gpr_number(out, c));
                return;
            }
            a.mov(R0, Imm(static_cast<std::int64_t>(static_cast<std::int32_t>(std::uint32_t{c.imm16} << 16))));
            store_int(out, c, R0, R2);
            return;
        case U::NegateFloat: case U::AbsFloat: case U::NegateDouble: case U::AbsDouble: {
            x86::Mem mi, mo;
            if (!float_in(mi)) return error();
            const bool d = op.type == U::NegateDouble || op.type == U::AbsDouble;
            const bool neg = op.type == U::NegateFloat || op.type == U::NegateDouble;
            // Only the sign bit changes, so a NaN keeps its payload.
            if (d) {
                a.mov(R0, mi);
                // A 64-bit mask doesn't fit an immediate of xor or and, so the double forms flip
                // or clear bit 63 with a bit instruction. The single forms can use a 32-bit mask.
                neg ? a.btc(R0, 63) : a.btr(R0, 63);
                if (!float_out(mo)) return error();
                a.mov(mo, R0);
            } else {
                a.mov(x86::eax, mi);
                neg ? a.xor_(x86::eax, Imm(0x80000000u)) : a.and_(x86::eax, Imm(0x7FFFFFFF));
                if (!float_out(mo)) return error();
                a.mov(mo, x86::eax);
            }
            return;
        }
        case U::SqrtFloat: case U::SqrtDouble: case U::ConvertSFromW: case U::ConvertDFromW: case U::ConvertSFromL:
        case U::ConvertDFromL: case U::ConvertDFromS: case U::ConvertSFromD: {
            x86::Mem mi, mo;
            if (!float_in(mi)) return error();
            // The conversions and square roots below write only the low part of xmm0 and keep the
            // rest, so clearing it first avoids waiting for whatever wrote the register before.
            a.xorps(x86::xmm0, x86::xmm0);
            bool out_double = false;
            switch (op.type) {
                case U::SqrtFloat: a.sqrtss(x86::xmm0, mi); break;
                case U::SqrtDouble: a.sqrtsd(x86::xmm0, mi); out_double = true; break;
                // The size of the memory operand selects between a 32-bit and a 64-bit integer
                // source, so it is set explicitly and doesn't depend on the size fpu_mem chose for
                // the operand.
                case U::ConvertSFromW: a.cvtsi2ss(x86::xmm0, mi.cloneResized(4)); break;
                case U::ConvertDFromW: a.cvtsi2sd(x86::xmm0, mi.cloneResized(4)); out_double = true; break;
                case U::ConvertSFromL: a.cvtsi2ss(x86::xmm0, mi.cloneResized(8)); break;
                case U::ConvertDFromL: a.cvtsi2sd(x86::xmm0, mi.cloneResized(8)); out_double = true; break;
                case U::ConvertDFromS: a.cvtss2sd(x86::xmm0, mi); out_double = true; break;
                default: a.cvtsd2ss(x86::xmm0, mi); break;
            }
            if (!float_out(mo)) return error();
            out_double ? a.movsd(mo, x86::xmm0) : a.movss(mo, x86::xmm0);
            return;
        }
        case U::TruncateWFromS: case U::TruncateWFromD: case U::TruncateLFromS: case U::TruncateLFromD: {
            // The host's truncating conversions give 0x80000000 (0x8000000000000000) for NaN and
            // out-of-range values, as the console does.
            x86::Mem mi, mo;
            if (!float_in(mi)) return error();
            const bool wide = op.type == U::TruncateLFromS || op.type == U::TruncateLFromD;
            const bool d = op.type == U::TruncateWFromD || op.type == U::TruncateLFromD;
            // The width of the destination register decides whether the host converts to 32 or 64
            // bits, and with it which out-of-range result it gives.
            const x86::Gp dst = wide ? R0 : x86::eax;
            d ? a.cvttsd2si(dst, mi) : a.cvttss2si(dst, mi);
            if (!float_out(mo)) return error();
            a.mov(mo, dst);
            return;
        }
        // The two flags say that the input is a double and that the result has 64 bits. They must
        // agree with the C function's signature, because they select how xmm0 is loaded and
        // whether eax or rax is stored.
        case U::ConvertWFromS: return call_round(reinterpret_cast<const void*>(&mips_cvt_w_s), false, false);
        case U::ConvertWFromD: return call_round(reinterpret_cast<const void*>(&mips_cvt_w_d), true, false);
        case U::ConvertLFromS: return call_round(reinterpret_cast<const void*>(&mips_cvt_l_s), false, true);
        case U::ConvertLFromD: return call_round(reinterpret_cast<const void*>(&mips_cvt_l_d), true, true);
        case U::RoundWFromS: return call_round(reinterpret_cast<const void*>(&mips_round_w_s), false, false);
        case U::RoundWFromD: return call_round(reinterpret_cast<const void*>(&mips_round_w_d), true, false);
        case U::RoundLFromS: return call_round(reinterpret_cast<const void*>(&mips_round_l_s), false, true);
        case U::RoundLFromD: return call_round(reinterpret_cast<const void*>(&mips_round_l_d), true, true);
        case U::CeilWFromS: return call_round(reinterpret_cast<const void*>(&mips_ceil_w_s), false, false);
        case U::CeilWFromD: return call_round(reinterpret_cast<const void*>(&mips_ceil_w_d), true, false);
        case U::CeilLFromS: return call_round(reinterpret_cast<const void*>(&mips_ceil_l_s), false, true);
        case U::CeilLFromD: return call_round(reinterpret_cast<const void*>(&mips_ceil_l_d), true, true);
        case U::FloorWFromS: return call_round(reinterpret_cast<const void*>(&mips_floor_w_s), false, false);
        case U::FloorWFromD: return call_round(reinterpret_cast<const void*>(&mips_floor_w_d), true, false);
        case U::FloorLFromS: return call_round(reinterpret_cast<const void*>(&mips_floor_l_s), false, true);
        case U::FloorLFromD: return call_round(reinterpret_cast<const void*>(&mips_floor_l_d), true, true);
        default:
            error();
            return;
    }
}

void LiveGenerator::process_store_op(const StoreOp& op, const InstructionContext& c) {
    x86::Assembler& a = emitter_->a();
    // The aligned forms are the ones whose address needs no XOR and no rounding, so that base and
    // offset can go directly into the memory operand.
    if (is_high_word_operand(op.value)) return error();
    const bool aligned_word = op.type == StoreOpType::StoreWord || op.type == StoreOpType::StoreFpuWord ||
                              op.type == StoreOpType::StoreDword || op.type == StoreOpType::StoreFpuDword;
    // Word and doubleword stores without a relocation address S0 + base + offset directly;
    // every other store has its address in R0 (disp 0).
    x86::Gp base = R0;
    std::int32_t disp = 0;
    if (c.reloc_type != 0) {
        if (c.reloc_type != 6) return error();
        if (!load_reloc_address(c, R0)) return;
        // As in process_binary_op, a relocated offset is the sign-extended low half of the
        // target's address, here added to the base in R0.
        a.movsx(R0, x86::ax);
        widen(c.rs);
        if (const x86::Gp* h = host_register(c.rs)) a.add(R0, *h);
        else if (c.rs != 0) a.add(R0, gpr_slot(c.rs));
    } else if (const x86::Gp* h = host_register(c.rs)) {
        widen(c.rs);  // the address is the whole base plus the offset
        if (aligned_word) {
            base = *h;
            disp = static_cast<std::int16_t>(c.imm16);
        } else {
            a.lea(R0, x86::ptr(*h, static_cast<std::int16_t>(c.imm16)));
        }
    } else {
        if (!load_int(O::Rs, c, R0)) return;
        if (aligned_word) disp = static_cast<std::int16_t>(c.imm16);
        else a.add(R0, Imm(std::int64_t{static_cast<std::int16_t>(c.imm16)}));
    }
    // The value: a host-held GPR is stored from its register unless the store changes it; the
    // others are copied into R1 (aligned forms) or R3 (unaligned forms, which need R1 for the
    // shift count; R3 may hold a GPR and is kept on the stack meanwhile).
    const bool unaligned = !aligned_word && op.type != StoreOpType::StoreHalf && op.type != StoreOpType::StoreByte;
    x86::Gp value = unaligned ? R3 : R1;
    const x86::Gp* held = is_gpr_operand(op.value) ? host_register(gpr_number(op.value, c)) : nullptr;
    // Word, halfword and byte stores read only the low half, so a held register is usable without
    // widening. Doublewords are rotated and the unaligned forms shift and mask the value, so those
    // work on a copy.
    const bool in_place = held && (op.type == StoreOpType::StoreWord || op.type == StoreOpType::StoreHalf ||
                                   op.type == StoreOpType::StoreByte);
    // For the unaligned forms the address is already in R0, even if R3 held the base, so R3 can be
    // reused from here on. The push moves rsp, so nothing before the pop may address the frame
    // through it.
    const bool keep_r3 = unaligned && holds_guest(R3);
    if (keep_r3) a.push(R3);
    if (in_place) value = *held;
    else if (!load_int(op.value, c, value)) return;
    switch (op.type) {
        case StoreOpType::StoreDword:
        case StoreOpType::StoreFpuDword:
            // Swaps the two words into their order in memory, the reverse of the rotation after a
            // doubleword load.
            a.rol(value, 32);
            a.mov(x86::qword_ptr(S0, base, 0, disp), value);
            return;
        case StoreOpType::StoreWord:
        case StoreOpType::StoreFpuWord:
            a.mov(x86::dword_ptr(S0, base, 0, disp), value.r32());
            return;
        case StoreOpType::StoreHalf:
            // The same position change as in the halfword loads; a store and a load must agree on
            // it to reach the same bytes.
            a.xor_(R0, 2);
            a.mov(x86::word_ptr(S0, R0), value.r16());
            return;
        case StoreOpType::StoreByte:
            a.xor_(R0, 3);
            a.mov(x86::byte_ptr(S0, R0), value.r8());
            return;
        default: break;
    }
    const bool dword = op.type == StoreOpType::StoreDwordLeft || op.type == StoreOpType::StoreDwordRight;
    const bool left = op.type == StoreOpType::StoreWordLeft || op.type == StoreOpType::StoreDwordLeft;
    const int m = dword ? 7 : 3;
    // Value in R3 (a copy), address in R0, bit count in R1 (cl), mask in R2; the old memory
    // goes into R1 once the count is no longer needed.
    const x86::Gp mask = R2;
    // Read, merge and write back, mirroring the unaligned loads. Storing 0xAABBCCDD over
    // 0x11223344 at offset 1, swl shifts right by 8 and leaves 0x11AABBCC, while swr shifts left
    // by 16 and leaves 0xCCDD3344.
    a.mov(R1, R0);
    a.and_(R1, m);
    a.and_(R0, ~static_cast<std::int64_t>(m));
    if (!left) {
        a.neg(R1);
        a.add(R1, m);
    }
    a.shl(R1, 3);
    left ? a.shr(value, x86::cl) : a.shl(value, x86::cl);
    // The mask is shifted exactly as the value was and marks the bits to be replaced. For words it
    // also clears what the 64-bit shift of the value brought down from the upper half.
    if (dword) {
        a.mov(mask, Imm(-1));
        left ? a.shr(mask, x86::cl) : a.shl(mask, x86::cl);
    } else {
        a.mov(mask.r32(), Imm(0xFFFFFFFFu));
        left ? a.shr(mask.r32(), x86::cl) : a.shl(mask.r32(), x86::cl);
    }
    a.and_(value, mask);
    a.not_(mask);
    if (dword) {
        a.mov(R1, x86::qword_ptr(S0, R0));
        a.rol(R1, 32);
    } else {
        a.movsxd(R1, x86::dword_ptr(S0, R0));
    }
    a.and_(R1, mask);
    a.or_(value, R1);
    // The merge was done in guest order, so a doubleword is rotated back before it is written.
    if (dword) {
        a.rol(value, 32);
        a.mov(x86::qword_ptr(S0, R0), value);
    } else {
        a.mov(x86::dword_ptr(S0, R0), value.r32());
    }
    if (keep_r3) a.pop(R3);
}

// Emits the multiply and divide instructions, whose results go to hi and lo. The register plan can
// drop a half that nothing reads, or have a multiply write straight to the GPR that a following
// move from hi or lo would fill.
void LiveGenerator::emit_multiply_divide(InstrId id, int rs, int rt) {
    x86::Assembler& a = emitter_->a();
    InstructionContext c;
    c.rs = static_cast<std::uint32_t>(rs);
    c.rt = static_cast<std::uint32_t>(rt);
    if (state_->hi_lo_lent) return error();
    const std::vector<std::uint8_t>& unread_list = state_->registers.unread_hi_lo;
    // The count is the index into both lists of the plan, and divides are counted too. Calls must
    // therefore come in the order in which the plan numbered these instructions. Past the end of
    // the list, both halves are written.
    const std::size_t nth = state_->multiply_count++;
    const std::uint8_t unread = nth < unread_list.size() ? unread_list[nth] : 0;
    // hi and lo: S3 and S4, or, when they live in the frame, R2 and R1 stored there at the end.
    const bool in_frame = state_->hi_lo_in_frame;
    // In the frame case lo is R1 rather than R0 because the divide-by-zero path sets lo first and
    // still tests the dividend in R0 afterwards.
    const x86::Gp hi = in_frame ? R2 : S3, lo = in_frame ? R1 : S4;
    // A half that nothing reads before the next write of hi/lo is left as it was.
    const bool write_hi = !(unread & 1), write_lo = !(unread & 2);
    auto store_results = [&] {
        if (!in_frame) return;
        if (write_hi) a.mov(x86::qword_ptr(x86::rsp, hi_frame_offset), hi);
        if (write_lo) a.mov(x86::qword_ptr(x86::rsp, lo_frame_offset), lo);
    };
    auto load_pair = [&]() { return load_int(O::Rs, c, R0) && load_int(O::Rt, c, R1); };
    // R0 = rs, R1 = rt as their low 32 bits, sign- or zero-extended.
    auto load_pair_32 = [&](bool sign) {
        for (auto [n, dst] : {std::pair<std::uint32_t, x86::Gp>{c.rs, R0}, {c.rt, R1}}) {
            if (n == 0) a.xor_(dst.r32(), dst.r32());
            else if (const x86::Gp* h = host_register(n)) sign ? a.movsxd(dst, h->r32()) : a.mov(dst.r32(), h->r32());
            else sign ? a.movsxd(dst, x86::dword_ptr(S1, static_cast<std::int32_t>(8 * n)))
                      : a.mov(dst.r32(), x86::dword_ptr(S1, static_cast<std::int32_t>(8 * n)));
        }
    };
    switch (id) {
        case InstrId::mult:
        case InstrId::multu: {
            // edx:eax = eax * rt in 32 bits; hi and lo are the two halves sign-extended.
            if (c.rs == 0) a.xor_(x86::eax, x86::eax);
            else if (const x86::Gp* h = host_register(c.rs)) a.mov(x86::eax, h->r32());
            else a.mov(x86::eax, x86::dword_ptr(S1, static_cast<std::int32_t>(8 * c.rs)));
            x86::Mem rt_slot = x86::dword_ptr(S1, static_cast<std::int32_t>(8 * c.rt));
            const x86::Gp* rt_held = host_register(c.rt);
            // The one-operand multiply takes no immediate, so a zero rt is made in R1 and treated
            // like a held register.
            if (c.rt == 0) {
                a.xor_(x86::ecx, x86::ecx);
                rt_held = &R1;
            }
            if (id == InstrId::mult) rt_held ? a.imul(rt_held->r32()) : a.imul(rt_slot);
            else rt_held ? a.mul(rt_held->r32()) : a.mul(rt_slot);
            const std::vector<std::uint8_t>& fused = state_->registers.fused_move;
            // hi and lo are left unwritten here, and fused_move_due tells process_unary_op that
            // the move is already done. If rd isn't held, the code falls through, writes hi and lo
            // as usual, and the move is later emitted normally.
            if (nth < fused.size() && fused[nth] != 0) {
                const std::uint32_t rd = fused[nth] & 31;
                if (const x86::Gp* target = host_register(rd)) {
                    const bool from_hi = (fused[nth] & RegisterPlan::fused_from_hi) != 0;
                    a.mov(target->r32(), from_hi ? x86::edx : x86::eax);
                    set_low32(rd, true);
                    state_->fused_move_due = fused[nth];
                    return;
                }
            }
            if (write_hi) a.movsxd(hi, x86::edx);
            if (write_lo) a.movsxd(lo, x86::eax);
            store_results();
            return;
        }
        // The 64-bit product is R2:R0, so hi is copied from R2 and lo from R0. With hi in R2
        // itself the first copy changes nothing.
        case InstrId::dmult:
        case InstrId::dmultu:
            if (!load_pair()) return;
            id == InstrId::dmult ? a.imul(R1) : a.mul(R1);
            if (write_hi) a.mov(hi, R2);
            if (write_lo) a.mov(lo, R0);
            store_results();
            return;
        case InstrId::div: case InstrId::divu: case InstrId::ddiv: case InstrId::ddivu: {
            const bool is_signed = id == InstrId::div || id == InstrId::ddiv;
            const bool wide = id == InstrId::ddiv || id == InstrId::ddivu;
            if (wide) {
                if (!load_pair()) return;
            } else {
                load_pair_32(is_signed);
            }
            Label by_zero = emitter_->new_label(), done = emitter_->new_label(), divide = emitter_->new_label();
            // The full register can be tested for 32-bit divides as well, because the extended
            // divisor is zero exactly when its low word is.
            a.test(R1, R1);
            a.jz(by_zero);
            if (id == InstrId::ddiv) {
                // INT64_MIN / -1 would fault on the host; the console gives the dividend.
                a.cmp(R1, -1);
                a.jne(divide);
                a.mov(R2, Imm(INT64_MIN));
                a.cmp(R0, R2);
                a.jne(divide);
                // Dividing by 1 instead gives the quotient INT64_MIN and the remainder 0 without
                // the overflow that makes idiv fault. Only this one dividend is diverted; others
                // are divided by -1 as usual.
                a.mov(R1, 1);
            }
            if (id == InstrId::div) {
                // INT32_MIN / -1 would fault in 32 bits; by -1 the quotient is the negated
                // dividend (low 32 bits) and the remainder 0, as the 64-bit division gives.
                Label not_minus_one = emitter_->new_label();
                a.cmp(x86::ecx, -1);
                a.jne(not_minus_one);
                if (write_hi) a.xor_(hi.r32(), hi.r32());
                if (write_lo) {
                    // Negation gives the quotient directly: -7 becomes 7, and 0x80000000 stays
                    // 0x80000000, which is then sign-extended.
                    a.neg(x86::eax);
                    a.movsxd(lo, x86::eax);
                }
                a.jmp(done);
                emitter_->bind(not_minus_one);
            }
            emitter_->bind(divide);
            if (id == InstrId::div) {
                // The dividend of a host division is twice as wide as the divisor. cdq and cqo
                // fill edx or R2 with the sign for the signed forms, and the unsigned ones need
                // zero there; anything left over would give a wrong quotient or a fault.
                a.cdq();
                a.idiv(x86::ecx);
            } else if (id == InstrId::divu) {
                a.xor_(x86::edx, x86::edx);
                a.div(x86::ecx);
            } else if (is_signed) {
                a.cqo();
                a.idiv(R1);
            } else {
                a.xor_(x86::edx, x86::edx);
                a.div(R1);
            }
            // hi receives the remainder and lo the quotient: 17 / 5 leaves 2 in hi and 3 in lo.
            // The 32-bit results are sign-extended for divu too.
            if (write_hi) wide ? a.mov(hi, R2) : a.movsxd(hi, x86::edx);
            if (write_lo) wide ? a.mov(lo, R0) : a.movsxd(lo, x86::eax);
            a.jmp(done);
            // No division takes place: hi becomes the dividend, and lo becomes -1, or 1 for a
            // signed negative dividend. So 5 / 0 gives hi = 5 and lo = -1, and -5 / 0 gives hi =
            // -5 and lo = 1.
            emitter_->bind(by_zero);
            if (write_hi) wide ? a.mov(hi, R0) : a.movsxd(hi, x86::eax);
            if (write_lo) {
                a.mov(lo, Imm(-1));
                if (is_signed) {
                    // The 64-bit sign test also holds for div, because load_pair_32 sign-extended
                    // the dividend.
                    a.test(R0, R0);
                    a.jns(done);
                    a.mov(lo, Imm(1));
                }
            }
            // The zero-divisor, minus-one and ordinary paths meet here, so the copy into the frame
            // is emitted once and covers all of them.
            emitter_->bind(done);
            store_results();
            return;
        }
        default:
            return;
    }
}

// The rounding-mode functions are plain C calls: the host-held registers, being caller-saved,
// are written back before and loaded again after.
void LiveGenerator::emit_fcsr_read(int reg) {
    if (reg == 0) return;
    write_back_registers();
    emitter_->call_c(reinterpret_cast<const void*>(&mips_get_rounding_mode));
    emitter_->a().movsxd(R0, x86::eax);
    // The result goes into the slot after the write-back and before the reload. Earlier, the
    // write-back could overwrite it; later, a held register would be left with the old value.
    emitter_->a().mov(gpr_slot(static_cast<std::uint32_t>(reg)), R0);
    reload_registers();
}

void LiveGenerator::emit_fcsr_write(int reg) {
    x86::Assembler& a = emitter_->a();
    write_back_registers();
    if (reg == 0) a.xor_(x86::edi, x86::edi);
    else a.mov(x86::edi, x86::dword_ptr(S1, 8 * reg));
    emitter_->call_c(reinterpret_cast<const void*>(&mips_set_rounding_mode));
    reload_registers();
}

}  // namespace N64Tarvo
