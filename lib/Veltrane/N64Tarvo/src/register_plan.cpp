#include "register_plan.hpp"

#include <algorithm>

namespace N64Tarvo {

namespace {

// Weight of a use inside a loop relative to one outside any.
constexpr std::uint32_t loop_weight = 8;
// A register used less than this (weighted) costs more in loads and write-backs than it saves.
constexpr std::uint32_t min_weight = 3;

// Adds the GPR fields an instruction names. The count only steers the choice of registers, so
// an over-approximation (a field an instruction does not really use) is harmless.
void count_fields(std::uint32_t w, std::uint32_t weight, std::array<std::uint32_t, 32>& uses) {
    const std::uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31;
    switch (op) {
        case 0x00:  // SPECIAL: register forms
            uses[rs] += weight;
            uses[rt] += weight;
            uses[rd] += weight;
            break;
        case 0x01: uses[rs] += weight; break;  // REGIMM branches
        case 0x02: case 0x03: break;           // j, jal
        case 0x10: case 0x11: case 0x12:       // coprocessor moves name a GPR in rt
            uses[rt] += weight;
            break;
        default:  // immediate forms, loads and stores
            uses[rs] += weight;
            uses[rt] += weight;
            break;
    }
}

// Index of the target of any branch or j at index i inside the function, or -1.
std::int64_t branch_target(std::uint32_t w, std::size_t i, std::uint32_t vram, std::size_t n) {
    const std::uint32_t op = w >> 26;
    const std::uint32_t rt = (w >> 16) & 31;
    const bool branch = (op >= 0x04 && op <= 0x07) || (op >= 0x14 && op <= 0x17) ||
                        (op == 0x01 && (rt <= 0x03 || (rt >= 0x10 && rt <= 0x13))) ||
                        (op == 0x11 && ((w >> 21) & 31) == 0x08);
    std::int64_t target = -1;
    if (branch) {
        target = static_cast<std::int64_t>(i) + 1 + static_cast<std::int16_t>(w & 0xFFFF);
    } else if (op == 0x02) {
        const std::uint32_t slot = vram + 4 * static_cast<std::uint32_t>(i) + 4;
        const std::uint32_t address = (slot & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2);
        if (address < vram) return -1;
        target = static_cast<std::int64_t>((address - vram) / 4);
    }
    return target >= 0 && target < static_cast<std::int64_t>(n) ? target : -1;
}

// Index of the target of a backward branch or jump at index i, or -1.
std::int64_t backward_target(std::uint32_t w, std::size_t i, std::uint32_t vram) {
    return branch_target(w, i, vram, i + 1);
}

// Integer arithmetic, logic, shifts, loads and stores that cannot trap, call or leave: code that
// runs straight on and touches neither hi/lo nor anything outside its registers and memory.
bool plain_instruction(std::uint32_t w) {
    const std::uint32_t op = w >> 26, funct = w & 0x3F;
    if (op == 0x00) {
        switch (funct) {
            case 0x00: case 0x02: case 0x03: case 0x04: case 0x06: case 0x07:
            case 0x14: case 0x16: case 0x17:
            case 0x21: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
            case 0x2A: case 0x2B: case 0x2D: case 0x2F:
            case 0x38: case 0x3A: case 0x3B: case 0x3C: case 0x3E: case 0x3F:
                return true;
            default: return false;
        }
    }
    switch (op) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x19:
        case 0x20: case 0x21: case 0x23: case 0x24: case 0x25: case 0x27: case 0x37:
        case 0x28: case 0x29: case 0x2B: case 0x3F:
            return true;
        default: return false;
    }
}

constexpr std::uint64_t hi_bit = 1ull << 32, lo_bit = 1ull << 33;
constexpr std::uint64_t all_gprs = ~1ull;  // r0 is never read; hi and lo included

// What one instruction does to control flow, for the scans.
enum class Flow {
    Next,          // falls through
    Branch,        // conditional, with a delay slot that always runs
    BranchLikely,  // conditional, delay slot only when taken
    Jump,          // unconditional within the function
    Leaves,        // a call, a return or an indirect jump: every GPR is read after the delay slot
};

// Whether the value an instruction writes is a sign-extended 32-bit value.
enum class Sext { No, Always, LikeRs, LikeRsAndRt, LikeHi, LikeLo };

struct Effect {
    std::uint64_t uses = 0;
    std::uint64_t defs = 0;
    Flow flow = Flow::Next;
    Sext sext = Sext::No;
    bool everything = false;  // reads every register and may change any (a runtime entry)
    bool indirect = false;    // jr through a register other than ra
    bool returns = false;     // jr ra: hi and lo, the function's own, are not read after it
    bool targeted = false;    // some branch or jump of the function goes here
    std::int64_t target = -1; // instruction index of a branch or jump target
};

std::uint64_t bit(std::uint32_t r) { return r == 0 ? 0 : 1ull << r; }

Effect effect_of(std::uint32_t w, std::size_t i, std::uint32_t vram) {
    const std::uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31, funct = w & 0x3F;
    const auto branch_target = static_cast<std::int64_t>(i) + 1 + static_cast<std::int16_t>(w & 0xFFFF);
    Effect e;
    auto everything = [&] {
        e.uses = all_gprs;
        e.everything = true;
        return e;
    };
    auto write = [&](std::uint32_t r, Sext how) {
        e.defs = bit(r);
        e.sext = how;
    };
    switch (op) {
        case 0x00:
            if (funct == 0x08 || funct == 0x09) {  // jr, jalr
                e.flow = Flow::Leaves;
                e.indirect = funct == 0x08 && rs != 31;
                e.returns = funct == 0x08 && rs == 31;
                everything();
                if (e.returns) e.uses &= ~(hi_bit | lo_bit);
                return e;
            }
            if (funct == 0x10 || funct == 0x12) {  // mfhi, mflo
                e.uses = funct == 0x10 ? hi_bit : lo_bit;
                write(rd, funct == 0x10 ? Sext::LikeHi : Sext::LikeLo);
                return e;
            }
            if (funct == 0x11 || funct == 0x13) {  // mthi, mtlo
                e.uses = bit(rs);
                e.defs = funct == 0x11 ? hi_bit : lo_bit;
                e.sext = Sext::LikeRs;
                return e;
            }
            if (funct >= 0x18 && funct <= 0x1F) {  // multiplies and divides
                e.uses = bit(rs) | bit(rt);
                e.defs = hi_bit | lo_bit;
                e.sext = funct <= 0x1B ? Sext::Always : Sext::No;
                return e;
            }
            if (funct == 0x01 || funct == 0x05 || funct == 0x15 || funct == 0x39 || funct == 0x3D) return everything();
            // Shifts and the register-register operations.
            if (funct <= 0x07 || (funct >= 0x14 && funct <= 0x17) || (funct >= 0x20 && funct <= 0x27) ||
                funct == 0x2A || funct == 0x2B || (funct >= 0x2C && funct <= 0x2F) || funct >= 0x38) {
                e.uses = bit(rs) | bit(rt);
                Sext how = Sext::No;
                if (funct <= 0x07 || (funct >= 0x20 && funct <= 0x23) || funct == 0x2A || funct == 0x2B)
                    how = Sext::Always;  // 32-bit shifts and arithmetic, set-on-less-than
                else if (funct >= 0x24 && funct <= 0x27)
                    how = Sext::LikeRsAndRt;  // and, or, xor, nor
                write(rd, how);
                return e;
            }
            return everything();  // syscall, break, sync, traps, movz/movn
        case 0x01:
            if (rt <= 0x03) {  // bltz, bgez, bltzl, bgezl
                e.uses = bit(rs);
                e.flow = rt >= 0x02 ? Flow::BranchLikely : Flow::Branch;
                e.target = branch_target;
                return e;
            }
            e.flow = Flow::Leaves;  // the linking branches call; traps
            return everything();
        case 0x02: {  // j
            const std::uint32_t slot = vram + 4 * static_cast<std::uint32_t>(i) + 4;
            const std::uint32_t address = (slot & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2);
            e.flow = Flow::Jump;
            e.target = address >= vram ? static_cast<std::int64_t>((address - vram) / 4) : -1;
            return e;
        }
        case 0x03:
            e.flow = Flow::Leaves;
            return everything();
        case 0x04: case 0x05: case 0x14: case 0x15:  // beq, bne and the likely forms
            e.uses = bit(rs) | bit(rt);
            e.flow = op >= 0x14 ? Flow::BranchLikely : Flow::Branch;
            if (op == 0x04 && rs == 0 && rt == 0) e.flow = Flow::Jump;  // b
            e.target = branch_target;
            return e;
        case 0x06: case 0x07: case 0x16: case 0x17:  // blez, bgtz and the likely forms
            e.uses = bit(rs);
            e.flow = op >= 0x16 ? Flow::BranchLikely : Flow::Branch;
            e.target = branch_target;
            return e;
        case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0F:  // addi, addiu, slti, sltiu, lui
        case 0x0C:                                              // andi: at most 16 bits
        case 0x20: case 0x21: case 0x23: case 0x24: case 0x25:  // lb, lh, lw, lbu, lhu
            e.uses = bit(rs);
            write(rt, Sext::Always);
            return e;
        case 0x0D: case 0x0E:  // ori, xori
            e.uses = bit(rs);
            write(rt, Sext::LikeRs);
            return e;
        case 0x18: case 0x19:  // daddi, daddiu
        case 0x27: case 0x37:  // lwu, ld
            e.uses = bit(rs);
            write(rt, Sext::No);
            return e;
        case 0x11:  // COP1
            if (rs == 0x00 || rs == 0x01) {  // mfc1, dmfc1
                write(rt, rs == 0x00 ? Sext::Always : Sext::No);
                return e;
            }
            if (rs == 0x04 || rs == 0x05) {  // mtc1, dmtc1
                e.uses = bit(rt);
                return e;
            }
            if (rs == 0x08) {  // bc1f, bc1t and the likely forms
                e.flow = (rt & 2) ? Flow::BranchLikely : Flow::Branch;
                e.target = branch_target;
                return e;
            }
            if (rs >= 0x10 && ((funct >= 0x08 && funct <= 0x0F) || funct == 0x24 || funct == 0x25))
                return everything();  // conversions that call the rounding functions
            if (rs >= 0x10) return e;  // other FPU arithmetic reads no GPR
            return everything();       // cfc1, ctc1 and the rest
        case 0x1A: case 0x1B: case 0x22: case 0x26:  // ldl, ldr, lwl, lwr merge into rt
            e.uses = bit(rs) | bit(rt);
            write(rt, Sext::No);
            return e;
        case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x3F:  // stores
            e.uses = bit(rs) | bit(rt);
            return e;
        case 0x31: case 0x35: case 0x39: case 0x3D:  // FPU loads and stores
            e.uses = bit(rs);
            return e;
        default:
            return everything();
    }
}

std::vector<Effect> effects_of(const std::vector<std::uint32_t>& words, std::uint32_t vram) {
    const std::size_t n = words.size();
    std::vector<Effect> effects(n);
    for (std::size_t i = 0; i < n; ++i) {
        effects[i] = effect_of(__builtin_bswap32(words[i]), i, vram);
        // A branch or jump to itself parks the thread (a runtime entry); one outside the
        // function is a tail call.
        Effect& e = effects[i];
        if ((e.flow == Flow::Branch || e.flow == Flow::BranchLikely || e.flow == Flow::Jump) &&
            (e.target < 0 || e.target >= static_cast<std::int64_t>(n) || e.target == static_cast<std::int64_t>(i))) {
            e.flow = Flow::Leaves;
            e.uses = all_gprs;
            e.everything = true;
        }
    }
    for (const Effect& e : effects)
        if (e.target >= 0 && e.target < static_cast<std::int64_t>(n)) effects[static_cast<std::size_t>(e.target)].targeted = true;
    return effects;
}

// Whether some branch or jump goes back (or to itself): without one, a single pass of either
// scan in its direction is already the fixed point.
bool has_backward_edge(const std::vector<Effect>& effects) {
    for (std::size_t i = 0; i < effects.size(); ++i)
        if (effects[i].target >= 0 && effects[i].target <= static_cast<std::int64_t>(i) + 1) return true;
    return false;
}

std::vector<std::uint64_t> liveness(const std::vector<Effect>& effects) {
    const std::size_t n = effects.size();
    const bool repeat = has_backward_edge(effects);
    std::vector<std::uint64_t> live(n, 0);
    auto live_in = [&](std::size_t k) { return k < n ? live[k] : all_gprs; };
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = n; i-- > 0;) {
            const Effect& e = effects[i];
            std::uint64_t out;
            const Effect* transfer = i > 0 ? &effects[i - 1] : nullptr;
            const bool delay_slot = transfer && transfer->flow != Flow::Next;
            if (delay_slot && e.flow != Flow::Next) {
                out = all_gprs;  // a transfer in a delay slot: no assumptions
            } else if (delay_slot && transfer->flow == Flow::Leaves) {
                out = transfer->returns ? all_gprs & ~(hi_bit | lo_bit) : all_gprs;
            } else if (delay_slot) {
                // Continues at the target, or (not taken, or reached on its own) after itself.
                out = live_in(static_cast<std::size_t>(transfer->target));
                if (transfer->flow != Flow::Jump || e.targeted) out |= live_in(i + 1);
            } else if (e.flow == Flow::BranchLikely) {
                out = live_in(i + 1) | live_in(i + 2);
            } else {
                out = live_in(i + 1);
            }
            const std::uint64_t in = e.uses | (out & ~e.defs);
            if (in != live[i]) {
                live[i] = in;
                changed = true;
            }
        }
        if (!repeat) break;
    }
    return live;
}

// For each instruction, the registers (and hi, lo) that hold a sign-extended 32-bit value on
// every path from the function's entry; bit 0 (r0) is always set.
std::vector<std::uint64_t> sign_extended(const std::vector<Effect>& effects) {
    const std::size_t n = effects.size();
    constexpr std::uint64_t none = 1;  // only r0
    // Edges the scan cannot follow (a jump through a table, a transfer in a delay slot): no facts.
    for (std::size_t i = 0; i < n; ++i)
        if (effects[i].indirect || (i > 0 && effects[i - 1].flow != Flow::Next && effects[i].flow != Flow::Next))
            return std::vector<std::uint64_t>(n, none);
    const bool repeat = has_backward_edge(effects);
    std::vector<std::uint64_t> in(n, ~0ull);
    if (n > 0) in[0] = none;
    auto meet = [&](std::size_t k, std::uint64_t state, bool& changed) {
        if (k >= n) return;
        const std::uint64_t m = in[k] & state;
        if (m != in[k]) {
            in[k] = m;
            changed = true;
        }
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            const Effect& e = effects[i];
            const std::uint64_t s = in[i];
            std::uint64_t out = none;
            if (!e.everything) {
                bool v = false;
                switch (e.sext) {
                    case Sext::No: v = false; break;
                    case Sext::Always: v = true; break;
                    case Sext::LikeRs: v = (s & e.uses) == e.uses; break;
                    case Sext::LikeRsAndRt: v = (s & e.uses) == e.uses; break;
                    case Sext::LikeHi: v = (s & hi_bit) != 0; break;
                    case Sext::LikeLo: v = (s & lo_bit) != 0; break;
                }
                out = (s & ~e.defs) | (v ? e.defs : 0) | none;
            }
            const Effect* transfer = i > 0 ? &effects[i - 1] : nullptr;
            const bool delay_slot = transfer && transfer->flow != Flow::Next;
            if (delay_slot && transfer->flow == Flow::Leaves) {
                meet(i + 1, none, changed);  // after the call returns, anything may have changed
            } else if (delay_slot) {
                meet(static_cast<std::size_t>(transfer->target), out, changed);
                if (transfer->flow != Flow::Jump || e.targeted) meet(i + 1, out, changed);
            } else if (e.flow == Flow::BranchLikely) {
                meet(i + 1, out, changed);
                meet(i + 2, out, changed);
            } else {
                meet(i + 1, out, changed);
            }
        }
        if (!repeat) break;
    }
    return in;
}

}  // namespace

std::vector<std::uint64_t> gpr_liveness(const std::vector<std::uint32_t>& words, std::uint32_t vram) {
    return liveness(effects_of(words, vram));
}

std::vector<std::uint64_t> gpr_sign_extended(const std::vector<std::uint32_t>& words, std::uint32_t vram) {
    return sign_extended(effects_of(words, vram));
}

namespace {

// A mult or multu whose one read half is read only by the next mfhi/mflo, into a held GPR that
// nothing in between names, can put its result there straight away (see fused_move).
void plan_fused_moves(const std::vector<std::uint32_t>& words, std::uint32_t vram, RegisterPlan& plan) {
    const std::size_t n = words.size();
    plan.fused_move.assign(plan.unread_hi_lo.size(), 0);
    if (plan.unread_hi_lo.empty() || plan.live_in.size() != n) return;
    std::vector<bool> target(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t w = __builtin_bswap32(words[i]);
        // A jump through a register may land anywhere (jump tables): no moves are fused.
        if (w >> 26 == 0 && (w & 0x3F) == 0x08 && ((w >> 21) & 31) != 31) return;
        const std::int64_t t = branch_target(w, i, vram, n);
        if (t >= 0) target[static_cast<std::size_t>(t)] = true;
    }
    std::size_t nth = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t w = __builtin_bswap32(words[i]);
        if (w >> 26 != 0 || (w & 0x3F) < 0x18 || (w & 0x3F) > 0x1F) continue;
        const std::size_t index = nth++;
        const std::uint32_t funct = w & 0x3F;
        if (funct != 0x18 && funct != 0x19) continue;  // mult, multu
        std::size_t j = i + 1;
        while (j < n && !target[j] && plain_instruction(__builtin_bswap32(words[j]))) ++j;
        if (j + 1 >= n || target[j]) continue;
        const std::uint32_t m = __builtin_bswap32(words[j]);
        const std::uint32_t rd = (m >> 11) & 31;
        const bool read_hi = m >> 26 == 0 && (m & 0x3F) == 0x10, read_lo = m >> 26 == 0 && (m & 0x3F) == 0x12;
        if ((!read_hi && !read_lo) || rd == 0 || plan.host[rd] < 0) continue;
        // The other half unread, the half read dead after the move.
        if (!(plan.unread_hi_lo[index] & (read_hi ? 2 : 1))) continue;
        if (plan.live_in[j + 1] & (read_hi ? hi_bit : lo_bit)) continue;
        bool clear = true;
        for (std::size_t k = i + 1; k < j && clear; ++k) {
            const std::uint32_t x = __builtin_bswap32(words[k]);
            const std::uint32_t rs = (x >> 21) & 31, rt = (x >> 16) & 31, xd = (x >> 11) & 31;
            clear = rs != rd && rt != rd && (x >> 26 != 0 || xd != rd);
        }
        if (clear) plan.fused_move[index] = static_cast<std::uint8_t>(rd | (read_hi ? RegisterPlan::fused_from_hi : RegisterPlan::fused_from_lo));
    }
}

}  // namespace

RegisterPlan plan_registers(const std::vector<std::uint32_t>& words, std::uint32_t vram, std::size_t base_registers) {
    RegisterPlan plan;
    if (base_registers == 0 || words.empty()) return plan;
    const std::size_t n = words.size();
    plan.uses_hi_lo = false;
    plan.uses_fpu_condition = false;
    for (std::uint32_t image_word : words) {
        const std::uint32_t w = __builtin_bswap32(image_word);
        const std::uint32_t op = w >> 26, funct = w & 0x3F;
        // mfhi, mthi, mflo, mtlo and the multiplies and divides.
        if (op == 0x00 && ((funct >= 0x10 && funct <= 0x13) || (funct >= 0x18 && funct <= 0x1F))) plan.uses_hi_lo = true;
        // bc1f/bc1t and the c.cond compares (over-approximated: any COP1 function from 0x30).
        if (op == 0x11 && (((w >> 21) & 31) == 0x08 || funct >= 0x30)) plan.uses_fpu_condition = true;
    }
    std::size_t max_registers = base_registers + (plan.uses_fpu_condition ? 0 : 1) + (plan.uses_hi_lo ? 0 : 2);
    // Loop depth by difference array: +1 at a backward target, -1 after its branch's delay slot.
    std::vector<std::int32_t> depth_delta(n + 2, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t t = backward_target(__builtin_bswap32(words[i]), i, vram);
        if (t < 0) continue;
        depth_delta[static_cast<std::size_t>(t)] += 1;
        depth_delta[std::min(i + 2, n)] -= 1;
    }
    std::array<std::uint32_t, 32> uses{};
    std::uint32_t hi_lo_uses = 0;  // weighted, hi and lo together
    std::int32_t depth = 0;
    for (std::size_t i = 0; i < n; ++i) {
        depth += depth_delta[i];
        const std::uint32_t w = __builtin_bswap32(words[i]), weight = depth > 0 ? loop_weight : 1;
        count_fields(w, weight, uses);
        const std::uint32_t funct = w & 0x3F;
        if (w >> 26 == 0 && funct >= 0x10 && funct <= 0x13) hi_lo_uses += weight;
        if (w >> 26 == 0 && funct >= 0x18 && funct <= 0x1F) hi_lo_uses += 2 * weight;
    }
    uses[0] = 0;
    std::array<std::uint8_t, 32> order{};
    for (std::uint8_t r = 0; r < 32; ++r) order[r] = r;
    std::stable_sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) { return uses[a] > uses[b]; });
    // hi/lo go to the frame when the two GPRs that would get their registers are used more.
    const std::uint32_t next_two = (max_registers < 32 ? uses[order[max_registers]] : 0) +
                                   (max_registers + 1 < 32 ? uses[order[max_registers + 1]] : 0);
    if (plan.uses_hi_lo && max_registers + 1 < 32 && uses[order[max_registers + 1]] >= min_weight &&
        next_two > hi_lo_uses) {
        plan.hi_lo_in_frame = true;
        max_registers += 2;
    }
    for (std::uint8_t r : order) {
        if (plan.guests.size() >= max_registers || uses[r] < min_weight) break;
        plan.host[r] = static_cast<std::int8_t>(plan.guests.size());
        plan.guests.push_back(r);
    }
    // The scans steer what is widened at jumps and labels and which hi/lo halves are written;
    // they pay for themselves where code repeats, so a function without a loop goes without.
    const bool has_loop = std::find_if(depth_delta.begin(), depth_delta.end(), [](std::int32_t d) { return d != 0; }) !=
                          depth_delta.end();
    if (!plan.guests.empty() && has_loop) {
        const std::vector<Effect> effects = effects_of(words, vram);
        plan.live_in = liveness(effects);
        // Reads of low halves only do not count for the widths at labels.
        std::vector<Effect> wide = effects;
        for (std::size_t i = 0; i < n; ++i) {
            if (wide[i].everything) continue;
            const std::uint32_t w = __builtin_bswap32(words[i]);
            const std::uint32_t op = w >> 26, funct = w & 0x3F, rt = (w >> 16) & 31, rd = (w >> 11) & 31;
            bool low_reads = false;
            if (op == 0x00 && (funct == 0x21 || funct == 0x23 || funct == 0x00 || funct == 0x02))
                low_reads = rd != 0 && plan.host[rd] >= 0;  // addu, subu, sll, srl
            else if (op == 0x09) low_reads = rt != 0 && plan.host[rt] >= 0;  // addiu
            else if (op == 0x00 && (funct == 0x18 || funct == 0x19)) low_reads = true;  // mult, multu
            if (low_reads) wide[i].uses &= hi_bit | lo_bit;
        }
        plan.wide_live_in = liveness(wide);
        plan.sext_in = sign_extended(effects);
        plan.vram = vram;
        // hi and lo results nobody reads, by multiply in instruction order; counted only when
        // no multiply sits in a delay slot (those are emitted twice).
        bool counted = true;
        for (std::size_t i = 0; i < n && counted; ++i) {
            const std::uint32_t w = __builtin_bswap32(words[i]);
            if (w >> 26 != 0 || (w & 0x3F) < 0x18 || (w & 0x3F) > 0x1F) continue;
            if (i > 0 && effects[i - 1].flow != Flow::Next) counted = false;
            const std::uint64_t after = i + 1 < n ? plan.live_in[i + 1] : all_gprs;
            plan.unread_hi_lo.push_back(static_cast<std::uint8_t>(((after & hi_bit) ? 0 : 1) | ((after & lo_bit) ? 0 : 2)));
        }
        if (!counted) plan.unread_hi_lo.clear();
        plan_fused_moves(words, vram, plan);
    }
    return plan;
}

}  // namespace N64Tarvo
