#pragma once
// The register file of one console thread, laid out exactly as code built outside this
// program (mods, code translated at mod load) addresses it: 544 bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvo {

// One floating-point register slot: a single or 32-bit integer in the low 4 bytes,
// a double in all 8.
union fpr_slot {
    double f64;
    std::uint64_t u64;
    float f32;
    std::uint32_t u32;
    std::int32_t s32;
    std::uint32_t words[2];
};
static_assert(sizeof(fpr_slot) == 8);

struct cpu_context {
    std::int64_t r[32];           // 0x000: general registers, 32-bit results sign-extended
    fpr_slot f[32];               // 0x100: floating-point registers
    std::uint64_t hi;             // 0x200: unused by this system (HI/LO are function locals)
    std::uint64_t lo;             // 0x208
    std::uint8_t* odd_single_ptr; // 0x210: f(2k+1) is the 32-bit value at odd_single_ptr + 16*k
    std::uint32_t cop0_status;    // 0x218
    std::uint8_t fpu_fr_flag;     // 0x21C: bit 26 (FR) of cop0_status
    std::uint8_t padding[3];      // 0x21D
};

static_assert(sizeof(cpu_context) == 544);
static_assert(offsetof(cpu_context, r) == 0x000);
static_assert(offsetof(cpu_context, r) + 8 * 29 == 0x0E8);  // sp
static_assert(offsetof(cpu_context, f) == 0x100);
static_assert(offsetof(cpu_context, hi) == 0x200);
static_assert(offsetof(cpu_context, lo) == 0x208);
static_assert(offsetof(cpu_context, odd_single_ptr) == 0x210);
static_assert(offsetof(cpu_context, cop0_status) == 0x218);
static_assert(offsetof(cpu_context, fpu_fr_flag) == 0x21C);
static_assert(offsetof(cpu_context, padding) == 0x21D);

inline constexpr std::uint32_t cop0_status_fr = 1u << 26;

// Clears all 544 bytes and sets the odd-single pointer for FR clear.
inline void reset_context(cpu_context* ctx) {
    std::memset(static_cast<void*>(ctx), 0, sizeof(cpu_context));
    ctx->odd_single_ptr = reinterpret_cast<std::uint8_t*>(&ctx->f[0]) + 4;
    ctx->fpu_fr_flag = 0;
}

// The only way the status register is written: moving FR moves the odd-single pointer.
inline void cop0_status_write(cpu_context* ctx, std::uint32_t value) {
    const std::uint32_t old_fr = (ctx->cop0_status >> 26) & 1;
    const std::uint32_t new_fr = (value >> 26) & 1;
    if (old_fr != new_fr) {
        ctx->odd_single_ptr = reinterpret_cast<std::uint8_t*>(&ctx->f[0]) + 4 + 4 * new_fr;
        ctx->fpu_fr_flag = static_cast<std::uint8_t>(new_fr);
    }
    ctx->cop0_status = value;
}

inline std::uint32_t cop0_status_read(const cpu_context* ctx) { return ctx->cop0_status; }

}  // namespace tarvo
