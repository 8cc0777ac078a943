// Guest registers kept in host registers: every function must leave the same registers and the
// same memory as when every register lives in the context, across loops, calls, hooks and
// jump tables.

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <functional>
#include <random>

#include "jit_harness.hpp"
#include "mips_asm.hpp"
#include "n64tarvo/decoder.hpp"
#include "register_plan.hpp"
#include "tarvo/kit.hpp"

using namespace mips;
using jit_test::Jit;
using jit_test::Program;
using jit_test::TestRam;

namespace {

constexpr std::uint32_t data_base = 0x80010000;
constexpr std::uint32_t hook_log = 0x80030000;
constexpr std::uint32_t stack_top = 0x800F0000;
constexpr std::uint32_t native_vram = 0x80400000;

// Offset of a branch at `from` to the instruction at `to` (both instruction indices).
std::int32_t off(int from, int to) { return to - (from + 1); }

// Appends (slot, a0, v0, t1) to a log in console RAM, then changes a0 and v0, so that both a
// stale input (entry) and a stale result (return) show.
void logging_hook(std::uint8_t* rdram, tarvo::cpu_context* ctx, std::uint64_t slot) {
    const std::uint32_t n = tarvo::rdram_read_u32(rdram, hook_log);
    const std::uint32_t at = hook_log + 4 + 16 * (n % 1024);
    tarvo::rdram_write_u32(rdram, at, static_cast<std::uint32_t>(slot));
    tarvo::rdram_write_u32(rdram, at + 4, static_cast<std::uint32_t>(ctx->r[a0]));
    tarvo::rdram_write_u32(rdram, at + 8, static_cast<std::uint32_t>(ctx->r[v0]));
    tarvo::rdram_write_u32(rdram, at + 12, static_cast<std::uint32_t>(ctx->r[t1]));
    tarvo::rdram_write_u32(rdram, hook_log, n + 1);
    ctx->r[a0] += static_cast<std::int64_t>(slot);
    ctx->r[v0] ^= static_cast<std::int64_t>(slot) << 4;
}

// Reached through the function lookup: reads and changes registers the caller holds.
void native_mix(std::uint8_t*, tarvo::cpu_context* ctx) {
    ctx->r[v0] = static_cast<std::int32_t>(static_cast<std::uint32_t>(ctx->r[a0]) * 3u + static_cast<std::uint32_t>(ctx->r[v0]));
    ctx->r[a0] ^= 0x55;
}

// Sums, shifts and stores over a data array; the count comes from a1.
std::vector<std::uint32_t> arithmetic_loop() {
    return {lui(t0, data_base >> 16), andi(t1, a1, 0x3F), addiu(t1, t1, 1), addu(v0, a0, zero),
            /*4*/ lw(t2, 0, t0), addu(v0, v0, t2), sll(t3, v0, 3), xor_(v0, v0, t3), srl(t4, v0, 5),
            subu(v0, v0, t4), sw(v0, 0, t0), addiu(t1, t1, -1), bne(t1, zero, off(12, 4)), addiu(t0, t0, 4),
            jr(ra), nop};
}

// A loop that calls function 1 with an argument computed in the loop; the delay slot and the
// callee both change a0.
std::vector<std::uint32_t> calling_loop(std::uint32_t callee_vram) {
    return {addiu(sp, sp, -16), sw(ra, 12, sp), sw(s0, 8, sp), andi(s0, a1, 15), addiu(s0, s0, 1),
            addu(v1, zero, zero),
            /*6*/ addu(a1, a0, s0), jal(callee_vram), addiu(a0, a0, 3), addu(v1, v1, v0), addiu(s0, s0, -1),
            bne(s0, zero, off(11, 6)), xor_(a0, a0, v1), lw(s0, 8, sp), lw(ra, 12, sp), addiu(sp, sp, 16), jr(ra),
            addu(v0, v1, zero)};
}

std::vector<std::uint32_t> callee() {
    return {sll(v0, a1, 1), xor_(v0, v0, a0), addiu(a0, a0, 1), lui(t0, 0x8002), lw(t1, 0, t0), addu(t1, t1, v0),
            sw(t1, 0, t0), jr(ra), addiu(t2, t1, 9)};
}

// A loop over a three-case jump table (with a bounds check) whose cases all join again.
Program jump_table_loop() {
    Program p;
    const std::uint32_t table = p.base + 4 * 27;
    p.functions.push_back({addu(v0, zero, zero), andi(s1, a1, 7), addiu(s1, s1, 1),
                           /*3*/ andi(t2, a0, 3), sltiu(at, t2, 3), beq(at, zero, off(5, 21)), nop,
                           lui(t0, (table + 0x8000) >> 16), addiu(t0, t0, static_cast<std::int16_t>(table & 0xFFFF)),
                           sll(t1, t2, 2), addu(t1, t1, t0), lw(t1, 0, t1), jr(t1), nop,
                           /*14*/ addiu(v0, v0, 10), b(off(15, 21)), nop,
                           /*17*/ sll(v0, v0, 1), b(off(18, 21)), nop,
                           /*20*/ xor_(v0, v0, a0),
                           /*21*/ addiu(a0, a0, 7), addiu(s1, s1, -1), bne(s1, zero, off(23, 3)), nop, jr(ra), nop});
    p.data = {p.base + 4 * 14, p.base + 4 * 17, p.base + 4 * 20};
    return p;
}

// Mixes all 31 writable GPRs into each other; `middle` goes between two rounds.
std::vector<std::uint32_t> every_gpr(const std::vector<std::uint32_t>& middle) {
    std::vector<std::uint32_t> f;
    auto round = [&] {
        for (std::uint32_t r = 1; r < 32; ++r) f.push_back(addu(Reg(r), Reg(r), Reg(r % 31 + 1)));
        for (std::uint32_t r = 31; r >= 1; --r) f.push_back(xor_(Reg(r), Reg(r), Reg(r == 1 ? 31 : r - 1)));
    };
    round();
    f.insert(f.end(), middle.begin(), middle.end());
    round();
    f.push_back(lui(at, 0x8004));
    for (std::uint32_t r = 2; r < 32; ++r) f.push_back(sw(Reg(r), static_cast<std::int32_t>(4 * r), at));
    f.push_back(jr(ra));
    f.push_back(nop);
    return f;
}

// Changes many registers, as an unknown callee may.
std::vector<std::uint32_t> clobbering_callee() {
    std::vector<std::uint32_t> f;
    for (std::uint32_t r = 1; r < 32; ++r)
        if (r != 29 && r != 31) f.push_back(addiu(Reg(r), Reg(r), static_cast<std::int32_t>(r * 7)));
    f.push_back(jr(ra));
    f.push_back(nop);
    return f;
}

// A loop through the function lookup to a native function, with the call in the middle.
std::vector<std::uint32_t> lookup_loop() {
    return {lui(s2, native_vram >> 16), andi(s1, a1, 7), addiu(s1, s1, 1),
            /*3*/ jalr(ra, s2), addiu(a0, a0, 5), addu(v1, v1, v0), addiu(s1, s1, -1), bne(s1, zero, off(7, 3)), nop,
            jr(ra), nop};
}

// Rounding-mode writes and reads (plain C calls) inside a loop that keeps values in registers.
std::vector<std::uint32_t> fcsr_loop() {
    return {andi(s1, a1, 7), addiu(s1, s1, 1),
            /*2*/ andi(t0, a0, 3), ctc1(t0, 31), cfc1(t3, 31), addu(v0, v0, t3), sll(t4, v0, 2), xor_(v0, v0, t4),
            addiu(a0, a0, 1), addiu(s1, s1, -1), bne(s1, zero, off(10, 2)), nop, ctc1(zero, 31), jr(ra), nop};
}

// Every integer operation form inside a loop, so that its registers are host-held; with
// `multiply`, the function also uses hi/lo and keeps their registers.
std::vector<std::uint32_t> every_operation_loop(bool multiply) {
    std::vector<std::uint32_t> f = {lui(t0, data_base >> 16), andi(t9, a1, 3), addiu(t9, t9, 2)};
    const int loop = static_cast<int>(f.size());
    const std::vector<std::uint32_t> body = {
        andi(t1, a0, 0xFF8), addu(t1, t1, t0),  // an aligned address in the data area
        addu(v0, a0, a1), subu(v1, a0, a1), daddu(a2, a2, a0), dsubu(a3, a1, a3), and_(t2, a0, a1), or_(t3, a0, a1),
        xor_(t4, t3, a0), nor(t5, t4, a1), slt(t6, a0, a1), sltu(t7, a0, a1), slti(s0, a0, -5), sltiu(s1, a1, -5),
        sll(s2, a0, 7), srl(s3, a1, 9), sra(s4, a0, 3), sllv(s5, a1, a0), srlv(s6, a0, a1), srav(s7, a1, a0),
        dsll(t8, a0, 5), dsrl(k0, a1, 7), dsra(k1, a0, 9), dsll32(gp, a1, 3), dsrl32(fp, a0, 1), dsra32(at, a1, 2),
        addu(v0, v0, zero), addu(v1, zero, v1), subu(a2, zero, a2), or_(t2, t2, zero), xor_(t3, zero, t3),
        and_(t4, zero, t4), subu(a3, a3, a3), daddu(t5, t5, t5), dsubu(t6, zero, t6),
        lui(t7, 0x8123), ori(s0, s0, 0x8001), xori(s1, s1, 0xFFFF), addiu(s2, s2, -32768), daddiu(s3, s3, 32767),
        lb(s4, 1, t1), lbu(s5, 2, t1), lh(s6, 2, t1), lhu(s7, 0, t1), lw(t8, 4, t1), lwu(k0, 8, t1), ld(k1, 16, t1),
        lwl(gp, 5, t1), lwr(gp, 6, t1), sb(v0, 3, t1), sh(v1, 6, t1), sw(a2, 12, t1), sd(a3, 24, t1),
        swl(t2, 33, t1), swr(t3, 38, t1), sw(zero, 40, t1), sb(zero, 44, t1),
        // Mix the results back into the inputs of the next round.
        addu(a0, a0, v0), xor_(a0, a0, s4), addu(a0, a0, t8), xor_(a1, a1, v1), addu(a1, a1, k1), xor_(a1, a1, gp),
        addu(a1, a1, s7), xor_(a0, a0, t7), addu(a0, a0, s1),
    };
    f.insert(f.end(), body.begin(), body.end());
    if (multiply) f.insert(f.end(), {mult(a0, a1), mflo(v0), mfhi(v1), addu(a0, a0, v0), xor_(a1, a1, v1)});
    f.push_back(addiu(t9, t9, -1));
    const int branch = static_cast<int>(f.size());
    f.push_back(bne(t9, zero, off(branch, loop)));
    f.push_back(nop);
    f.push_back(jr(ra));
    f.push_back(nop);
    return f;
}

// Every integer operation form with its output in v0 and its inputs in a0, a1 (or v0 itself,
// or r0); t1 is an aligned address in the data area.
std::vector<std::uint32_t> operation_forms() {
    return {
        addu(v0, a0, a1), addu(v0, zero, a1), addu(v0, a0, zero), addu(v0, v0, a0), addu(v0, zero, zero),
        subu(v0, a0, a1), subu(v0, zero, a0), subu(v0, a0, zero), subu(v0, a0, v0), subu(v0, v0, v0),
        daddu(v0, a0, a1), daddu(v0, v0, v0), daddu(v0, zero, a1), dsubu(v0, a0, a1), dsubu(v0, a0, v0),
        dsubu(v0, zero, v0), dsubu(v0, v0, a1), and_(v0, a0, a1), and_(v0, zero, a1), and_(v0, a1, v0),
        or_(v0, a0, a1), or_(v0, a0, zero), or_(v0, zero, a1), xor_(v0, a0, a1), xor_(v0, a0, v0), nor(v0, a0, a1),
        slt(v0, a0, a1), slt(v0, zero, a1), slt(v0, a0, zero), sltu(v0, a0, a1), sltu(v0, zero, a1),
        slti(v0, a0, -5), slti(v0, zero, 3), sltiu(v0, a1, -5), sltiu(v0, a1, 100),
        sll(v0, a0, 7), sll(v0, a0, 0), sll(v0, zero, 3), srl(v0, a1, 9), srl(v0, a1, 0), sra(v0, a0, 3),
        sra(v0, a1, 31), sllv(v0, a1, a0), srlv(v0, a0, a1), srav(v0, a1, a0), dsll(v0, a0, 5), dsrl(v0, a1, 7),
        dsra(v0, a0, 9), dsll32(v0, a1, 3), dsrl32(v0, a0, 1), dsra32(v0, a1, 2), dsllv(v0, a0, a1),
        dsrlv(v0, a1, a0), dsrav(v0, a0, a1), lui(v0, 0x8123), ori(v0, a0, 0x8001), ori(v0, zero, 0xFFFF),
        xori(v0, a1, 0xFFFF), andi(v0, a0, 0x8080), addiu(v0, a0, -32768), addiu(v0, zero, 77),
        addiu(v0, v0, 1), daddiu(v0, a1, 32767), daddiu(v0, zero, -3),
        lb(v0, 1, t1), lbu(v0, 2, t1), lh(v0, 2, t1), lhu(v0, 0, t1), lw(v0, 4, t1), lw(v0, -4, t1),
        lwu(v0, 8, t1), ld(v0, 16, t1), lwl(v0, 5, t1), lwr(v0, 6, t1), ldl(v0, 9, t1), ldr(v0, 14, t1),
        sb(a0, 3, t1), sh(a1, 6, t1), sw(a0, 12, t1), sw(a1, -8, t1), sd(a1, 24, t1), swl(a0, 33, t1),
        swr(a1, 38, t1), sdl(a0, 41, t1), sdr(a1, 50, t1), sw(zero, 40, t1), sb(zero, 44, t1), sh(zero, 46, t1),
        sd(zero, 56, t1),
    };
}

// One small loop per operation form, with few enough registers that all of them are host-held.
Program one_loop_per_operation() {
    Program p;
    for (std::uint32_t form : operation_forms()) {
        // t1: an aligned address in the data area, from a0.
        p.functions.push_back({andi(t9, a1, 3), addiu(t9, t9, 2), lui(t0, data_base >> 16),
                               /*3*/ andi(t1, a0, 0xFF0), addu(t1, t1, t0), form, xor_(a0, a0, v0), addu(a1, a1, v0),
                               lw(a2, 12, t1), addu(a0, a0, a2), addiu(t9, t9, -1), bne(t9, zero, off(11, 3)),
                               sll(a1, a1, 1), jr(ra), nop});
    }
    return p;
}

// The same forms (and multiplies, divides and moves from hi/lo) reading values that 32-bit
// operations produced just before: each is read in a 64-bit operation, as a store's address, by
// the next round's 32-bit operations and when the registers go back to the context.
Program one_loop_per_operation_on_32_bit_results() {
    std::vector<std::vector<std::uint32_t>> forms;
    for (std::uint32_t form : operation_forms()) forms.push_back({form});
    for (auto [rs, rt] : {std::pair{a0, a1}, {a1, a0}, {a0, zero}, {zero, a1}, {a0, t2}}) {
        forms.push_back({mult(rs, rt), mflo(v0), mfhi(a3)});
        forms.push_back({multu(rs, rt), mfhi(v0), mflo(a3)});
        forms.push_back({div(rs, rt), mflo(v0), mfhi(a3)});
        forms.push_back({divu(rs, rt), mfhi(v0), mflo(a3)});
    }
    forms.push_back({or_(t2, a0, zero), daddu(v0, t2, t2)});  // a copy keeps the low half only
    forms.push_back({addu(v0, a0, zero), dsra32(v0, v0, 0)});
    forms.push_back({sra(v0, a1, 4), dsrl32(a3, v0, 0)});
    forms.push_back({sll(v0, a0, 1), sd(v0, 0, t1)});
    // Results that are not sign-extended (t2 holds a whole 64-bit value on the first round)
    // meeting 32-bit operands in compares and logical operations.
    forms.push_back({lwu(a3, 8, t1), or_(v0, a3, a1)});
    forms.push_back({lwu(a3, 8, t1), sltu(v0, a3, a1)});
    forms.push_back({ori(a3, t2, 1), or_(v0, a3, a1)});
    forms.push_back({xori(a3, t2, 7), slt(v0, a1, a3)});
    forms.push_back({and_(a3, t2, a1), or_(v0, a3, a0)});
    forms.push_back({andi(a3, t2, 0x8001), sltu(v0, a3, a1)});
    forms.push_back({lbu(a3, 3, t1), xor_(v0, a3, a1)});
    Program p;
    for (const auto& form : forms) {
        std::vector<std::uint32_t> f = {andi(t9, a1, 3), addiu(t9, t9, 2), lui(t0, data_base >> 16),
                                        /*3*/ andi(t1, a0, 0xFF0), addu(t1, t1, t0), addu(a0, a0, t2),
                                        sll(a1, a1, 0), addu(v0, v0, zero)};
        f.insert(f.end(), form.begin(), form.end());
        const int branch = static_cast<int>(f.size()) + 8;
        for (std::uint32_t w : {daddu(t2, t2, v0), xor_(a0, a0, v0), addu(a1, a1, v0), lw(a2, 12, t1),
                                addu(a0, a0, a2), dsubu(a2, a2, a3), or_(a3, a3, a0), addiu(t9, t9, -1),
                                bne(t9, zero, off(branch, 3)), sll(a1, a1, 1), jr(ra), addu(v0, v0, a1)})
            f.push_back(w);
        p.functions.push_back(std::move(f));
    }
    return p;
}

// Branches of every kind on values that 32-bit operations produced in the same block; each
// path leaves its own mark in v0.
std::vector<std::uint32_t> branches_on_32_bit_results() {
    std::vector<std::uint32_t> f = {andi(t9, a2, 3), addiu(t9, t9, 2)};
    const int loop = static_cast<int>(f.size());
    // A label reached by a jump with a whole 64-bit t0 and by falling through with a low half.
    for (std::uint32_t w : {daddu(t0, a0, a1), bgez(a2, 2), nop, addu(t0, a0, a1), daddu(t8, t8, t0)}) f.push_back(w);
    auto branch_block = [&](std::uint32_t branch_word_at_offset_2, std::int32_t mark) {
        // t0 and t1 fresh from 32-bit operations, then the branch over one mark.
        f.push_back(addu(t0, a0, a1));
        f.push_back(subu(t1, a1, a0));
        f.push_back(branch_word_at_offset_2);
        f.push_back(addiu(v0, v0, mark));  // delay slot
        f.push_back(xori(v0, v0, static_cast<std::uint32_t>(mark) * 16));
    };
    // Each branch skips the mark after its delay slot: offset 2 from the delay slot.
    for (auto [word, mark] : std::initializer_list<std::pair<std::uint32_t, std::int32_t>>{
             {beq(t0, t1, 2), 1}, {bne(t0, a0, 2), 2}, {bltz(t0, 2), 3}, {bgez(t1, 2), 4}, {blez(t0, 2), 5},
             {bgtz(t1, 2), 6}, {beql(t0, a1, 2), 7}, {bnel(t1, t1, 2), 8}, {bltzl(t1, 2), 9}, {bgezl(t0, 2), 10},
             {beq(t0, zero, 2), 11}})
        branch_block(word, mark);
    f.push_back(sltu(t2, t0, t1));
    f.push_back(slt(t3, t1, t0));
    f.push_back(addu(v0, v0, t2));
    f.push_back(daddu(v0, v0, t3));
    f.push_back(addu(a0, a0, v0));  // a fresh low half into the next round
    f.push_back(sll(a1, a1, 3));
    f.push_back(addiu(t9, t9, -1));
    const int back = static_cast<int>(f.size());
    f.push_back(bne(t9, zero, off(back, loop)));
    f.push_back(xor_(a1, a1, a0));
    f.push_back(jr(ra));
    f.push_back(sll(v1, a0, 2));  // a return right after a 32-bit operation
    return f;
}

// A call right after 32-bit operations (one in the delay slot); the callee reads its arguments
// in 64 bits.
std::vector<std::uint32_t> wide_reading_callee() {
    return {daddu(v0, a0, a1), dsra32(v1, a0, 0), dsll32(t0, a1, 0), or_(v0, v0, t0), jr(ra), daddu(v1, v1, a1)};
}
std::vector<std::uint32_t> call_after_32_bit_operations(std::uint32_t callee_vram) {
    return {addiu(sp, sp, -16), sw(ra, 12, sp), addu(a0, a0, a1), sll(t3, a0, 5), jal(callee_vram),
            subu(a1, a1, t3), addu(v0, v0, v1), lw(ra, 12, sp), addiu(sp, sp, 16), jr(ra), sra(v1, v0, 1)};
}

// Values of every width meet at labels inside a loop: sign-extended on one way and whole
// 64-bit values on another, from 64-bit operations, logical operations on arguments, hi after a
// 64-bit multiply, and a callee that leaves a 64-bit value.
std::vector<std::uint32_t> widths_meeting_at_labels(std::uint32_t callee_vram) {
    std::vector<std::uint32_t> f = {addiu(sp, sp, -16), sw(ra, 12, sp), andi(t9, a2, 3), addiu(t9, t9, 2)};
    const int loop = static_cast<int>(f.size());
    const std::vector<std::uint32_t> body = {
        /*0*/ daddiu(t0, a0, 1), addu(t1, a0, a1), or_(s1, t1, a0), dmult(a0, a1), mfhi(t3), xori(t4, a0, 5),
        /*6*/ bgez(a1, 3), addu(s0, a0, a1), addu(t0, t0, zero), addu(s1, s1, zero),
        /*10: the two ways meet*/ daddu(v0, v0, t0), daddu(v0, v0, s1), daddu(v0, v0, t3), daddu(v0, v0, t4),
        /*14*/ bltz(a2, 3), nop, jal(callee_vram), nop,
        /*18: after the call, or straight from the branch*/ daddu(v1, v1, s0), addu(a0, a0, v0),
        /*20*/ addiu(t9, t9, -1)};
    f.insert(f.end(), body.begin(), body.end());
    const int back = static_cast<int>(f.size());
    for (std::uint32_t w : {bne(t9, zero, off(back, loop)), addu(a1, a1, a0), lw(ra, 12, sp), addiu(sp, sp, 16), jr(ra),
                            nop})
        f.push_back(w);
    return f;
}
// Likely branches whose delay slot is also a branch target: the label after the delay slot is
// reached by the not-taken jump and by falling out of the delay slot, with different widths.
std::vector<std::uint32_t> likely_branches_joining_widths() {
    std::vector<std::uint32_t> f = {andi(t9, a2, 3), addiu(t9, t9, 2), andi(a2, a2, 1)};
    const int loop = static_cast<int>(f.size());
    const std::vector<std::uint32_t> body = {
        // The delay slot makes a whole register a low half.
        daddu(t0, a0, a1), addu(t1, a0, a1), bltz(a3, 2), nop, bnel(a2, zero, 2), addu(t0, t0, a1),
        daddu(v0, v0, t0), daddu(v0, v0, t1),
        // The delay slot makes a low half whole.
        addu(t2, a0, a1), bltz(a3, 2), nop, bnel(a2, zero, 2), daddu(t2, t2, a0), daddu(v0, v0, t2), nop,
        // The delay slot makes an unknown value a known sign-extended one.
        daddu(t3, a0, a1), andi(a2, a0, 1), bltz(t1, 2), nop, bnel(a2, zero, 2), andi(t3, a0, 0x7F),
        or_(t3, t3, t1), daddu(v1, v1, t3),
        addiu(t9, t9, -1)};
    f.insert(f.end(), body.begin(), body.end());
    const int back = static_cast<int>(f.size());
    for (std::uint32_t w : {bne(t9, zero, off(back, loop)), addu(a0, a0, v0), xor_(a3, a3, a0), jr(ra), nop})
        f.push_back(w);
    return f;
}

// A loop where each multiply's or divide's hi or lo is read on some ways only, or only after
// the loop: every half that is read somewhere must have been written.
std::vector<std::uint32_t> hi_lo_read_on_some_ways() {
    return {andi(t9, a2, 3), addiu(t9, t9, 2),
            /*2*/ divu(a0, a1), mfhi(v0), andi(t0, a0, 1), beq(t0, zero, 2), nop, mflo(v1),
            /*8*/ addu(a0, a0, v0), multu(a0, a2), mfhi(a3), div(a3, a1), addiu(t9, t9, -1),
            bne(t9, zero, off(13, 2)), nop,
            /*15*/ mflo(t1), mult(a1, a0), mfhi(t2)};
}

// A loop over more GPRs than there are host registers: 32-bit adds and subtracts with one source
// also the result and the other in a host register or in the context (either order), and
// branches comparing such pairs on 32-bit and on whole 64-bit values.
std::vector<std::uint32_t> more_gprs_than_host_registers() {
    const Reg regs[] = {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, s0, s1};
    constexpr int count = 16;
    std::vector<std::uint32_t> f = {andi(t9, a2, 3), addiu(t9, t9, 2)};
    const int loop = static_cast<int>(f.size());
    for (int i = 0; i < count; ++i) {
        const Reg r = regs[i];
        f.push_back(addu(r, r, regs[(i + 5) % count]));
        f.push_back(subu(r, regs[(i + 3) % count], r));
        f.push_back(subu(r, r, regs[(i + 7) % count]));
        f.push_back(addu(r, regs[(i + 9) % count], r));
    }
    for (int i = 0; i < count; ++i) {
        // Byte and halfword masks of another register, whole or a low half.
        f.push_back(andi(regs[i], regs[(i + 4) % count], i % 2 ? 0xFF : 0xFFFF));
        f.push_back(daddu(regs[(i + 1) % count], regs[(i + 1) % count], regs[i]));
    }
    for (int i = 0; i < count; ++i) {
        // On 32-bit results, then on a whole value; each taken branch skips one mark.
        f.push_back(bne(regs[i], regs[(i + 6) % count], 2));
        f.push_back(addiu(t8, t8, i + 1));
        f.push_back(xori(t8, t8, static_cast<std::uint32_t>(i) << 4));
        f.push_back(daddu(regs[i], regs[i], regs[(i + 11) % count]));
        f.push_back(beq(regs[(i + 2) % count], regs[i], 2));
        f.push_back(sll(t8, t8, 1));
        f.push_back(addu(t8, t8, regs[i]));
    }
    for (int i = 0; i < count; ++i) {
        // Whole values with the same low half: only the upper halves tell them apart.
        const Reg other = regs[(i + 6) % count];
        f.push_back(dsll32(at, regs[(i + 1) % count], 0));
        f.push_back(daddu(other, regs[i], at));
        f.push_back(bne(regs[i], other, 2));
        f.push_back(addiu(t8, t8, 3 * i + 1));
        f.push_back(xori(t8, t8, static_cast<std::uint32_t>(i) << 6));
    }
    f.push_back(addiu(t9, t9, -1));
    const int back = static_cast<int>(f.size());
    for (std::uint32_t w : {bne(t9, zero, off(back, loop)), nop, jr(ra), addu(v0, v0, t8)}) f.push_back(w);
    return f;
}

// Multiplies whose one read half is read by the next move from hi or lo, with plain code in
// between; the forms around it that must keep hi and lo as they are.
std::vector<std::uint32_t> multiplies_read_by_the_next_move() {
    std::vector<std::uint32_t> f = {andi(t9, a2, 3), addiu(t9, t9, 2), lui(t7, data_base >> 16)};
    const int loop = static_cast<int>(f.size());
    // Few registers, so that the readers are held.
    const std::vector<std::uint32_t> body = {
        // Read a few instructions later, into one of the multiply's own sources.
        mult(a0, a1), andi(t0, a3, 0xFF), sll(t0, t0, 2), addiu(t1, t1, 1), mflo(a0),
        // Read right after.
        multu(a0, a2), mfhi(v1),
        // The reader's register is read in between.
        mult(a1, a3), addu(t1, t1, a1), mflo(a1), mult(a1, a0), subu(t1, a1, t1), mflo(a1),
        // The reader's register is written in between.
        multu(a2, a3), addiu(a2, a2, 7), mfhi(a2), xor_(t1, t1, a2), multu(a2, a0), or_(a2, t1, t0), mfhi(a2),
        xor_(t1, t1, a2),
        // The half is read twice.
        mult(a3, a0), mflo(v0), xor_(a1, a1, v0), mflo(a3),
        // The other half is read too.
        multu(a1, a0), mfhi(a2), mflo(v1),
        // The move is also a branch target.
        bgez(a3, 2), nop, multu(a0, v1), mfhi(a1),
        // A store and a load in between.
        mult(v1, a1), sw(v1, 0, t7), lw(t0, 4, t7), mflo(a0),
        addu(a3, a3, v1), xor_(a1, a1, a0), addu(v0, v0, t0), addu(v0, v0, t1)};
    f.insert(f.end(), body.begin(), body.end());
    f.push_back(addiu(t9, t9, -1));
    const int back = static_cast<int>(f.size());
    for (std::uint32_t w : {bne(t9, zero, off(back, loop)), nop, jr(ra), nop}) f.push_back(w);
    return f;
}

// Values that reach the loop head whole from the entry and as low halves from the back edge;
// the loop reads them in 32 bits only, or in 32 bits first and whole later.
std::vector<std::uint32_t> low_half_reads_at_a_loop_head(bool few_registers) {
    std::vector<std::uint32_t> f = {andi(t9, a2, 3), addiu(t9, t9, 2)};
    const int loop = static_cast<int>(f.size());
    // Few registers, so that all of them are held.
    const std::vector<std::uint32_t> few = {
        addu(v0, v0, a0), sll(t0, a1, 3), multu(a3, a1), mflo(t1), daddiu(t0, a0, 1), daddu(v1, v1, t0),
        dmultu(a3, t1), mfhi(t1), daddu(v1, v1, t1), addu(a0, a0, v1), addiu(a1, a1, 5), sll(a3, a3, 1)};
    const std::vector<std::uint32_t> many = {
        addu(v0, v0, a0), sll(t0, a1, 3), srl(t1, a3, 2), addiu(t2, t3, 9), multu(t4, t5), mflo(t6),
        subu(v1, v1, t1), daddiu(t7, a0, 1), addu(t8, t8, a1), daddu(t8, t8, t3), dmultu(t5, t4), mfhi(s0),
        daddu(v0, v0, t7), daddu(v1, v1, s0), xor_(t8, t8, t6), daddu(t8, t8, t0), daddu(t8, t8, t2),
        addu(a0, a0, v1), addiu(a1, a1, 5), sll(a3, a3, 1), addu(t3, t3, a1), sll(t4, t4, 1), subu(t5, t5, a0)};
    const std::vector<std::uint32_t>& body = few_registers ? few : many;
    f.insert(f.end(), body.begin(), body.end());
    f.push_back(addiu(t9, t9, -1));
    const int back = static_cast<int>(f.size());
    for (std::uint32_t w : {bne(t9, zero, off(back, loop)), nop, jr(ra), nop}) f.push_back(w);
    return f;
}

// A loop whose multiplies' halves are read last inside the loop, or after it in the return's
// delay slot: hi and lo end with the function.
std::vector<std::uint32_t> multiplies_before_a_return() {
    return {andi(t9, a2, 3), addiu(t9, t9, 2),
            /*2*/ multu(a0, a1), addiu(t0, t0, 3), mfhi(v1), mult(a1, a3), addu(a0, a0, v1), mflo(a1),
            addiu(t9, t9, -1), bne(t9, zero, off(9, 2)), addu(v0, v0, a1),
            /*11*/ mult(a0, a3), bgez(a3, 2), nop, multu(a2, a0), jr(ra), mflo(v1)};
}

std::vector<std::uint32_t> leaves_a_64_bit_value() { return {dsll32(s0, a1, 1), jr(ra), daddu(a2, a2, a1)}; }

struct Case {
    const char* name;
    Program program;
    std::function<void(N64Tarvo::LiveGeneratorInputs&)> inputs;
    // Run one after another on the same registers and memory; all functions when empty.
    bool run_all = false;
};

std::vector<Case> cases() {
    std::vector<Case> list;
    list.push_back({"arithmetic loop", Program{{arithmetic_loop()}}, {}});
    {
        Program p;
        p.functions = {{}, callee()};
        // The callee's address depends on the caller's length, which the address does not change.
        p.functions[0] = calling_loop(0);
        p.functions[0] = calling_loop(p.function_vram(1));
        list.push_back({"call in the middle of a loop", p, {}});
        list.push_back({"hooks at the entry and return of the caller and the callee", p,
                        [](N64Tarvo::LiveGeneratorInputs& in) {
                            in.run_hook = logging_hook;
                            in.entry_hooks = {{0, 3}, {1, 5}};
                            in.return_hooks = {{0, 7}, {1, 11}};
                        }});
    }
    list.push_back({"hooks at the entry and return of a loop", Program{{arithmetic_loop()}},
                    [](N64Tarvo::LiveGeneratorInputs& in) {
                        in.run_hook = logging_hook;
                        in.entry_hooks = {{0, 2}};
                        in.return_hooks = {{0, 9}};
                    }});
    list.push_back({"jump table in a loop", jump_table_loop(), {}});
    list.push_back({"every integer operation in a loop", Program{{every_operation_loop(false)}}, {}});
    list.push_back({"every integer operation with hi/lo in a loop", Program{{every_operation_loop(true)}}, {}});
    list.push_back({"one loop per operation form", one_loop_per_operation(), {}, true});
    list.push_back({"one loop per operation form on 32-bit results", one_loop_per_operation_on_32_bit_results(), {},
                    true});
    list.push_back({"branches on 32-bit results", Program{{branches_on_32_bit_results()}}, {}});
    list.push_back({"likely branches joining widths", Program{{likely_branches_joining_widths()}}, {}});
    {
        std::vector<std::uint32_t> f = hi_lo_read_on_some_ways();
        f.insert(f.end(), {jr(ra), mflo(t3)});
        list.push_back({"hi/lo halves read on some ways only", Program{{f}}, {}});
        // The same with every GPR in use, so that hi and lo live in the frame.
        list.push_back({"hi/lo halves read on some ways only, in the frame", Program{{every_gpr(hi_lo_read_on_some_ways())}},
                        {}});
    }
    {
        Program p;
        p.functions = {{}, leaves_a_64_bit_value()};
        p.functions[0] = widths_meeting_at_labels(0);
        p.functions[0] = widths_meeting_at_labels(p.function_vram(1));
        list.push_back({"widths meeting at labels in a loop", p, {}});
    }
    {
        Program p;
        p.functions = {{}, wide_reading_callee()};
        p.functions[0] = call_after_32_bit_operations(0);
        p.functions[0] = call_after_32_bit_operations(p.function_vram(1));
        list.push_back({"call right after 32-bit operations", p, {}});
    }
    {
        // Moves between held registers and registers kept in the context, fresh low halves among them.
        std::vector<std::uint32_t> middle;
        for (std::uint32_t r = 1; r < 32; ++r) {
            if (r == 29) continue;
            middle.push_back(or_(Reg(r), Reg((r * 7) % 31 + 1), zero));
            if (r % 3 == 0) middle.push_back(dsra32(Reg(r), Reg(r), 1));
            if (r % 4 == 0) middle.push_back(sra(Reg(r), Reg(r), 2));
        }
        list.push_back({"every GPR with moves between held and context registers", Program{{every_gpr(middle)}}, {}});
    }
    list.push_back({"every GPR", Program{{every_gpr({})}}, {}});
    {
        Program p;
        p.functions = {{}, clobbering_callee()};
        p.functions[0] = every_gpr({jal(0), nop});
        p.functions[0] = every_gpr({jal(p.function_vram(1)), nop});
        list.push_back({"every GPR across a call", p, {}});
    }
    {
        // With every GPR in use, hi/lo move to the function's frame; they must survive a call to
        // a function with its own hi/lo.
        Program p;
        std::vector<std::uint32_t> callee = {multu(a2, a3), mflo(a2), mthi(a3)};
        const std::vector<std::uint32_t> rest = clobbering_callee();
        callee.insert(callee.end(), rest.begin(), rest.end());
        p.functions = {{}, callee};
        auto middle = [&](std::uint32_t target) {
            return std::vector<std::uint32_t>{mult(a0, a1), jal(target), nop, mfhi(t0), mflo(t1), mthi(t2), mtlo(t3),
                                              divu(a2, a3), mflo(a2), mfhi(t4), mflo(t5)};
        };
        p.functions[0] = every_gpr(middle(0));
        p.functions[0] = every_gpr(middle(p.function_vram(1)));
        list.push_back({"hi/lo in the frame across a call", p, {}});
    }
    list.push_back({"more GPRs than host registers in a loop", Program{{more_gprs_than_host_registers()}}, {}});
    list.push_back({"low-half reads of values at a loop head", Program{{low_half_reads_at_a_loop_head(false)}}, {}});
    list.push_back({"low-half reads of values at a loop head, few registers", Program{{low_half_reads_at_a_loop_head(true)}},
                    {}});
    list.push_back({"multiplies before a return", Program{{multiplies_before_a_return()}}, {}});
    {
        // hi and lo written before a call through the lookup in a loop and read after it.
        const std::vector<std::uint32_t> f = {
            addiu(sp, sp, -16), sw(ra, 12, sp), andi(s0, a1, 3), addiu(s0, s0, 1), lui(s1, native_vram >> 16),
            /*5*/ mult(a0, a1), jalr(ra, s1), nop, mflo(t0), mfhi(t1), addu(v1, v1, t0), xor_(v1, v1, t1),
            addiu(s0, s0, -1), bne(s0, zero, off(13, 5)), addiu(a0, a0, 7), lw(ra, 12, sp), addiu(sp, sp, 16), jr(ra),
            nop};
        list.push_back({"multiply before a call in a loop, read after it", Program{{f}}, {}});
    }
    list.push_back({"multiplies read by the next move from hi or lo", Program{{multiplies_read_by_the_next_move()}}, {}});
    {
        // The same where the readers' registers live in the context.
        std::vector<std::uint32_t> f = multiplies_read_by_the_next_move();
        f.pop_back();
        f.pop_back();
        f = every_gpr(f);
        list.push_back({"multiplies read by the next move, every GPR", Program{{f}}, {}});
    }
    list.push_back({"call through the lookup in a loop", Program{{lookup_loop()}}, {}});
    list.push_back({"rounding-mode calls in a loop", Program{{fcsr_loop()}}, {}});
    return list;
}

class RegisterAllocation : public ::testing::Test {
protected:
    void SetUp() override {
        N64Tarvo::configure_decoder();
        jit_test::lookup_table()[native_vram] = native_mix;
    }
    void TearDown() override { std::fesetround(FE_TONEAREST); }
};

TEST_F(RegisterAllocation, SameRegistersAndMemoryAsWithout) {
    std::mt19937_64 rng(0x5EED);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        N64Tarvo::LiveGeneratorInputs with = jit_test::test_inputs(), without = jit_test::test_inputs();
        if (c.inputs) {
            c.inputs(with);
            c.inputs(without);
        }
        without.allocate_registers = false;
        Jit on(c.program, with), off_(c.program, without);
        ASSERT_TRUE(on.ok());
        ASSERT_TRUE(off_.ok());
        // The allocation must be in effect for the comparison to mean anything.
        EXPECT_NE(on.out.code_size, off_.out.code_size);

        for (int trial = 0; trial < 16; ++trial) {
            SCOPED_TRACE(trial);
            auto ctx_on = jit_test::fresh_context();
            auto ctx_off = ctx_on;
            // Full 64-bit values in half of the trials: the code must not assume sign-extended
            // inputs. Each function of a run-all case gets new ones (the earlier functions'
            // results are mostly sign-extended).
            auto new_inputs = [&] {
                for (int r = 1; r < 32; ++r) {
                    const std::uint64_t v = rng();
                    ctx_on.r[r] = trial % 2 ? static_cast<std::int64_t>(v) : static_cast<std::int32_t>(v);
                }
                ctx_on.r[sp] = static_cast<std::int32_t>(stack_top);
                ctx_off = ctx_on;
            };
            new_inputs();
            auto ram_on = std::make_unique<TestRam>(), ram_off = std::make_unique<TestRam>();
            for (std::uint32_t a = data_base; a < data_base + 0x40000; a += 4) {
                const auto w = static_cast<std::uint32_t>(rng());
                ram_on->w32(a, w);
                ram_off->w32(a, w);
            }
            ram_on->w32(hook_log, 0);
            ram_off->w32(hook_log, 0);

            const std::size_t runs = c.run_all ? c.program.functions.size() : 1;
            for (std::size_t f = 0; f < runs; ++f) {
                SCOPED_TRACE(testing::Message() << "function " << f);
                if (f > 0) new_inputs();
                on.run(f, *ram_on, ctx_on);
                std::fesetround(FE_TONEAREST);
                off_.run(f, *ram_off, ctx_off);
                std::fesetround(FE_TONEAREST);
                bool same = true;
                for (int r = 0; r < 32; ++r) {
                    EXPECT_EQ(ctx_on.r[r], ctx_off.r[r]) << "GPR " << r;
                    same = same && ctx_on.r[r] == ctx_off.r[r];
                }
                const bool same_ram = std::memcmp(ram_on->base(), ram_off->base(), TestRam::size) == 0;
                EXPECT_TRUE(same_ram) << "console RAM differs";
                if (!same || !same_ram) break;
            }
        }
    }
}

// The hooks see the values the function has in its registers at that point.
TEST_F(RegisterAllocation, HooksSeeTheCurrentRegisters) {
    auto in = jit_test::test_inputs();
    in.run_hook = logging_hook;
    in.entry_hooks = {{0, 2}};
    in.return_hooks = {{0, 9}};
    Jit jit(Program{{{addiu(v0, a0, 100), addu(t1, v0, v0), addu(t1, t1, v0), jr(ra), addiu(v0, v0, 1)}}}, in);
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    auto ctx = jit_test::fresh_context();
    ctx.r[a0] = 5;
    jit.run(0, ram, ctx);
    ASSERT_EQ(ram.r32(hook_log), 2u);
    // Entry: a0 as passed; the hook then adds 2 to a0 before the body runs.
    EXPECT_EQ(ram.r32(hook_log + 4 + 4), 5u);
    // Return: v0 = 7 + 100 + 1, t1 = 3 * 107.
    EXPECT_EQ(ram.r32(hook_log + 20 + 8), 108u);
    EXPECT_EQ(ram.r32(hook_log + 20 + 12), 321u);
    EXPECT_EQ(ctx.r[v0], 108 ^ (9 << 4));
    EXPECT_EQ(ctx.r[a0], 5 + 2 + 9);
}

// Leaving through the out-of-range report of a switch writes the registers back first.
TEST_F(RegisterAllocation, SwitchReportSeesWrittenBackRegisters) {
    static tarvo::cpu_context* running = nullptr;
    auto in = jit_test::test_inputs();
    in.switch_error = [](const char*, std::uint32_t, std::uint32_t) {
        std::fprintf(stderr, "report with v0=%lld\n", static_cast<long long>(running->r[v0]));
        tarvo::platform::exit_immediately(1);
    };
    Program p = jump_table_loop();
    // Without the bounds check the index 3 leaves the table.
    p.functions[0][4] = addiu(v0, v0, 40);
    p.functions[0][5] = addiu(v0, v0, 2);
    Jit jit(p, in);
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    auto ctx = jit_test::fresh_context();
    ctx.r[a0] = 3;
    running = &ctx;
    EXPECT_EXIT(jit.run(0, ram, ctx), ::testing::ExitedWithCode(1), "report with v0=42");
}

// div and divu divide in 32 bits; the results must be the console's for any register contents,
// divisors of -1 and 0 included.
TEST_F(RegisterAllocation, ThirtyTwoBitDivisionMatchesTheConsole) {
    Jit jit(Program{{{div(a0, a1), mfhi(v0), mflo(v1), divu(a0, a1), mfhi(a2), mflo(a3), jr(ra), nop}}});
    ASSERT_TRUE(jit.ok());
    TestRam ram;
    std::mt19937_64 rng(42);
    for (int trial = 0; trial < 400; ++trial) {
        auto ctx = jit_test::fresh_context();
        ctx.r[a0] = static_cast<std::int64_t>(rng());
        const std::int64_t divisors[] = {-1, 0, 1, static_cast<std::int64_t>(rng()), static_cast<std::int32_t>(rng() % 64) - 32};
        ctx.r[a1] = divisors[trial % 5];
        if (trial % 7 == 0) ctx.r[a0] = static_cast<std::int32_t>(0x80000000u);
        const auto n = static_cast<std::uint32_t>(ctx.r[a0]), d = static_cast<std::uint32_t>(ctx.r[a1]);
        SCOPED_TRACE(testing::Message() << n << " / " << d);
        jit.run(0, ram, ctx);
        const tarvo::kit::HiLo s = tarvo::kit::div(n, d), u = tarvo::kit::divu(n, d);
        EXPECT_EQ(ctx.r[v0], s.hi);
        EXPECT_EQ(ctx.r[v1], s.lo);
        EXPECT_EQ(ctx.r[a2], u.hi);
        EXPECT_EQ(ctx.r[a3], u.lo);
    }
}

// Liveness steers which low halves are widened at jumps and labels: a GPR reported dead there
// keeps whatever upper half it has, so every read of it must count.
TEST(GprLiveness, EveryReadCountsAndDeadMeansWrittenFirst) {
    constexpr std::uint32_t vram = 0x80100000;
    // A self-contained tail that kills t0 and t1 before returning, so that only the code before
    // it can keep them live.
    auto with_tail = [](std::vector<std::uint32_t> f) {
        for (std::uint32_t w : {addu(t0, zero, zero), addu(t1, zero, zero), jr(ra), nop}) f.push_back(w);
        return f;
    };
    struct Row {
        const char* name;
        std::vector<std::uint32_t> words;
        std::size_t index;
        Reg gpr;
        bool live;
    };
    const std::vector<Row> rows = {
        {"written before any read", with_tail({addu(t0, a0, a1)}), 0, t0, false},
        {"a 32-bit operation's source", with_tail({addu(v0, t0, a1)}), 0, t0, true},
        {"a load's base", with_tail({lw(v0, 0, t0)}), 0, t0, true},
        {"a store's value", with_tail({sb(t0, 0, a0)}), 0, t0, true},
        {"a multiply's operands", with_tail({mult(a0, t1)}), 0, t1, true},
        {"a divide's operands", with_tail({divu(t0, a1)}), 0, t0, true},
        {"the old value an unaligned load merges into", with_tail({lwl(t0, 1, a0)}), 0, t0, true},
        {"moved to hi", with_tail({mthi(t0)}), 0, t0, true},
        {"moved to the FPU", with_tail({mtc1(t0, 2)}), 0, t0, true},
        {"written by a move from the FPU", with_tail({mfc1(t0, 2)}), 0, t0, false},
        {"written by a move from lo", with_tail({mflo(t0)}), 0, t0, false},
        {"a branch operand", with_tail({bne(t0, a0, 1), nop, nop}), 0, t0, true},
        // Everything is read where the context is written back.
        {"before a return", {jr(ra), nop}, 0, t0, true},
        {"in a return's delay slot", {jr(ra), addu(t1, zero, zero)}, 1, t0, true},
        {"in a call's delay slot", with_tail({jal(vram + 0x100), nop}), 1, t0, true},
        {"before a rounding-mode read", with_tail({cfc1(t2, 31)}), 0, t0, true},
        {"before a conversion that rounds", with_tail({fop(fmt_s, 0x24, 0, 2)}), 0, t0, true},
        {"before a break", with_tail({0x0000000Du}), 0, t0, true},
        {"before a branch to itself", with_tail({b(-1), nop}), 0, t0, true},
        {"before a branch out of the function", with_tail({b(100), nop}), 0, t0, true},
        // Branch targets and both ways past a branch.
        {"read at a branch target, past the delay slot",
         with_tail({beq(a0, a1, 2), nop, addu(t0, zero, zero), daddu(v0, t0, t0)}), 1, t0, true},
        {"read only when a likely branch is not taken",
         with_tail({beql(a0, a1, 2), addu(t0, zero, zero), daddu(v0, t0, t0), nop}), 0, t0, true},
        {"read after a loop's back edge", with_tail({daddu(v0, v0, t0), addu(a0, a0, v0), bne(a0, zero, -3), nop}), 3,
         t0, true},
        {"read through a jump", with_tail({j(vram + 12), nop, addu(t0, zero, zero), daddu(v0, t0, t0)}), 0, t0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint64_t> live = N64Tarvo::gpr_liveness(jit_test::image_words(row.words), vram);
        ASSERT_EQ(live.size(), row.words.size());
        EXPECT_EQ((live[row.index] >> row.gpr) & 1u, row.live ? 1u : 0u);
        EXPECT_EQ(live[row.index] & 1u, 0u) << "r0 is never live";
    }
}

// The sign-extension facts let a label keep low halves: a GPR reported sign-extended there must
// be so on every way in.
TEST(GprSignExtension, OnlyWhatEveryWayInGuarantees) {
    constexpr std::uint32_t vram = 0x80100000;
    struct Row {
        const char* name;
        std::vector<std::uint32_t> words;  // the fact is read at the last instruction
        Reg gpr;
        bool sext;
    };
    const std::vector<Row> rows = {
        {"an argument", {nop}, a0, false},
        {"a 32-bit sum", {addu(t0, a0, a1), nop}, t0, true},
        {"a 32-bit shift of an argument", {sra(t0, a0, 3), nop}, t0, true},
        {"a 64-bit sum", {daddu(t0, a0, a1), nop}, t0, false},
        {"a 64-bit immediate sum", {daddiu(t0, a0, 1), nop}, t0, false},
        {"an unsigned word load", {lwu(t0, 0, a0), nop}, t0, false},
        {"a word load", {lw(t0, 0, a0), nop}, t0, true},
        {"andi of an argument", {andi(t0, a0, 0xFFFF), nop}, t0, true},
        {"ori of an argument", {ori(t0, a0, 1), nop}, t0, false},
        {"ori of a 32-bit value", {addu(t1, a0, a0), ori(t0, t1, 1), nop}, t0, true},
        {"or of a 32-bit value and an argument", {addu(t1, a0, a0), or_(t0, t1, a0), nop}, t0, false},
        {"or of two 32-bit values", {addu(t1, a0, a0), sll(t2, a1, 0), or_(t0, t1, t2), nop}, t0, true},
        {"lo of a 32-bit multiply", {mult(a0, a1), mflo(t0), nop}, t0, true},
        {"hi of a 64-bit multiply", {dmult(a0, a1), mfhi(t0), nop}, t0, false},
        {"hi moved from an argument", {mthi(a0), mfhi(t0), nop}, t0, false},
        {"after a call", {addu(t0, a0, a1), jal(vram + 0x100), nop, nop}, t0, false},
        {"after a runtime entry", {addu(t0, a0, a1), cfc1(t1, 31), nop}, t0, false},
        {"32-bit on one way in only", {addu(t0, a0, a1), beq(a2, a3, 1), nop, daddu(t0, a0, a1), nop}, t0, false},
        {"32-bit on both ways in", {daddu(t0, a0, a1), beq(a2, a3, 2), addu(t0, a0, a1), sll(t0, t0, 2), nop}, t0, true},
        {"only on the taken way of a likely branch",
         {daddu(t0, a0, a1), beql(a2, a3, 1), addu(t0, a0, a1), nop}, t0, false},
        {"written 64-bit later in a loop", {addu(t0, a0, a1), nop, daddu(t0, t0, t0), bne(a2, zero, -3), nop}, t0,
         false},
        {"a function with a jump through a register", {addu(t0, a0, a1), jr(t1), nop, nop}, t0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint64_t> sext = N64Tarvo::gpr_sign_extended(jit_test::image_words(row.words), vram);
        ASSERT_EQ(sext.size(), row.words.size());
        // In the loop row the fact is read at the loop's first instruction (index 1).
        const std::size_t at = std::string(row.name) == "written 64-bit later in a loop" ? 1 : row.words.size() - 1;
        EXPECT_EQ((sext[at] >> row.gpr) & 1u, row.sext ? 1u : 0u);
    }
}

}  // namespace
