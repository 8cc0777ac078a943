// Call helpers shared by the translated-function files: 64-bit values in register pairs, calls
// with their arguments in a0..a3, and calls of the game's own conversion and math-error routines.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>

#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

namespace tarvoed::calls {

using namespace tarvo::kit;

// A 64-bit result in v0 (high word) and v1.
inline std::uint64_t ret_u64(const cpu_context* ctx) {
    return (static_cast<std::uint64_t>(reg_u32(ctx, v0)) << 32) | reg_u32(ctx, v1);
}
// A 64-bit argument in the register pair that starts at hi_reg (a0:a1 or a2:a3).
inline void set_pair(cpu_context* ctx, int hi_reg, std::uint64_t v) {
    set_reg(ctx, hi_reg, static_cast<std::uint32_t>(v >> 32));
    set_reg(ctx, hi_reg + 1, static_cast<std::uint32_t>(v));
}

// Blanks (or shows) the video output through the console library.
inline void vi_black(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t on) {
    callv(rdram, ctx, osViBlack_tarvo, {on});
}

// Double to signed 64-bit through the game's conversion routine.
inline std::int64_t call_d2ll(std::uint8_t* rdram, cpu_context* ctx, double d) {
    set_fpr_f64(ctx, 12, d);
    call_func(func_800173D0, rdram, ctx);
    return static_cast<std::int64_t>(ret_u64(ctx));
}

// The math error report: type, routine name, both arguments and the value to return.
inline double call_math_error(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t type, std::uint32_t name,
                              double arg1, double arg2, double retval) {
    StackFrame frame(ctx, 0x20);
    set_reg(ctx, a0, type);
    set_reg(ctx, a1, name);
    set_pair(ctx, a2, std::bit_cast<std::uint64_t>(arg1));
    store_f64(rdram, frame.addr(0x10), arg2);
    store_f64(rdram, frame.addr(0x18), retval);
    call_func(func_80016EB0, rdram, ctx);
    return ret_f64(ctx);
}

}  // namespace tarvoed::calls
