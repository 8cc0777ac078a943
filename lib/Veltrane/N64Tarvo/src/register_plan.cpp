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

// Index of the target of a backward branch or jump at index i, or -1.
std::int64_t backward_target(std::uint32_t w, std::size_t i, std::uint32_t vram) {
    const std::uint32_t op = w >> 26;
    const std::uint32_t rt = (w >> 16) & 31;
    const bool branch = (op >= 0x04 && op <= 0x07) || (op >= 0x14 && op <= 0x17) ||
                        (op == 0x01 && (rt <= 0x03 || (rt >= 0x10 && rt <= 0x13))) ||
                        (op == 0x11 && ((w >> 21) & 31) == 0x08);  // bc1
    std::int64_t target;
    if (branch) {
        target = static_cast<std::int64_t>(i) + 1 + static_cast<std::int16_t>(w & 0xFFFF);
    } else if (op == 0x02) {
        const std::uint32_t slot = vram + 4 * static_cast<std::uint32_t>(i) + 4;
        const std::uint32_t address = (slot & 0xF0000000u) | ((w & 0x03FFFFFFu) << 2);
        if (address < vram) return -1;
        target = static_cast<std::int64_t>((address - vram) / 4);
    } else {
        return -1;
    }
    return target >= 0 && target <= static_cast<std::int64_t>(i) ? target : -1;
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
    return plan;
}

}  // namespace N64Tarvo
