#pragma once
// Which guest GPRs a generated function keeps in host registers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace N64Tarvo {

struct RegisterPlan {
    // Host register index (into emit::allocatable) of each GPR, or -1 for a GPR kept in the context.
    std::array<std::int8_t, 32> host{};
    // The GPRs that have a host register, in host register order.
    std::vector<std::uint8_t> guests;
    // Whether the function may touch hi/lo or the FPU condition bit; a function that does not
    // lends their host registers to GPRs.
    bool uses_hi_lo = true;
    bool uses_fpu_condition = true;
    // A function that uses hi/lo but has more GPRs worth a host register than there are keeps
    // hi/lo in two frame slots and lends their registers to GPRs as well.
    bool hi_lo_in_frame = false;

    // Per instruction of the function, bit n for GPR n (bits 32 and 33 for hi and lo):
    // `live_in`, the registers whose value may still be read on some path from there (writes
    // back to the context at calls, returns and runtime entries count as reads of every GPR);
    // `sext_in`, those that hold a sign-extended 32-bit value on every path reaching it. Both
    // empty when the function keeps no GPR in a host register.
    std::vector<std::uint64_t> live_in;
    std::vector<std::uint64_t> sext_in;
    // Like live_in, counting only reads of whole 64-bit values: a GPR live there whose every
    // read before its next write takes only its low half (32-bit adds, subtracts and shifts into
    // held registers, 32-bit multiplies) needs no widening. Empty with live_in.
    std::vector<std::uint64_t> wide_live_in;
    // For each multiply or divide, in instruction order: bit 0 when nothing reads its hi, bit 1
    // when nothing reads its lo. Empty when unknown.
    std::vector<std::uint8_t> unread_hi_lo;
    // For each multiply, in the same order: 0, or the GPR (bits 0-4) whose mfhi (fused_from_hi)
    // or mflo (fused_from_lo) comes next, reads the multiply's only read half, and is the last
    // reader of it; the multiply writes that GPR itself and the move emits nothing.
    std::vector<std::uint8_t> fused_move;
    static constexpr std::uint8_t fused_from_hi = 0x40, fused_from_lo = 0x80;
    std::uint32_t vram = 0;
    RegisterPlan() { host.fill(-1); }
    // The GPRs live at the instruction at console address `address`; every GPR for an address
    // outside the function.
    std::uint64_t live_at(std::uint32_t address) const {
        const std::uint32_t index = (address - vram) / 4;
        if (address % 4 != 0 || address < vram || index >= live_in.size()) return ~0ull;
        return live_in[index];
    }
    std::uint64_t wide_live_at(std::uint32_t address) const {
        const std::uint32_t index = (address - vram) / 4;
        if (address % 4 != 0 || address < vram || index >= wide_live_in.size()) return ~0ull;
        return wide_live_in[index];
    }
    // The GPRs known to hold sign-extended 32-bit values at that instruction; none outside.
    std::uint64_t sext_at(std::uint32_t address) const {
        const std::uint32_t index = (address - vram) / 4;
        if (address % 4 != 0 || address < vram || index >= sext_in.size()) return 0;
        return sext_in[index];
    }
    bool empty() const { return guests.empty(); }
};

// Picks the most used GPRs of a function (uses inside backward-branch ranges count more) for the
// host registers: `base_registers`, plus one more when the function never uses the FPU
// condition bit and two more when it never uses hi/lo or keeps them in its frame. `words` are the function's instruction
// words as read from the image (byte-swapped); `vram` is its console address.
// Liveness of the GPRs at each instruction (see RegisterPlan::live_in); uses are over-approximated
// and writes under-approximated, so a GPR reported dead is never read before it is written.
std::vector<std::uint64_t> gpr_liveness(const std::vector<std::uint32_t>& words, std::uint32_t vram);
// The sign-extension facts of RegisterPlan::sext_in.
std::vector<std::uint64_t> gpr_sign_extended(const std::vector<std::uint32_t>& words, std::uint32_t vram);

RegisterPlan plan_registers(const std::vector<std::uint32_t>& words, std::uint32_t vram, std::size_t base_registers);

}  // namespace N64Tarvo
