#pragma once
// Rounding helpers called from generated code (plain C calling convention). Conversions to
// 32 bits give 0x80000000 for NaN and out-of-range values, to 64 bits 0x8000000000000000.
// The rounding mode is the host thread's floating-point environment.

#include <cstdint>

extern "C" {
std::int32_t mips_cvt_w_s(float v);
std::int32_t mips_cvt_w_d(double v);
std::int64_t mips_cvt_l_s(float v);
std::int64_t mips_cvt_l_d(double v);
// Nearest, halves to even (the console's round.w/round.l, whatever the current mode).
std::int32_t mips_round_w_s(float v);
std::int32_t mips_round_w_d(double v);
std::int64_t mips_round_l_s(float v);
std::int64_t mips_round_l_d(double v);
std::int32_t mips_ceil_w_s(float v);
std::int32_t mips_ceil_w_d(double v);
std::int64_t mips_ceil_l_s(float v);
std::int64_t mips_ceil_l_d(double v);
std::int32_t mips_floor_w_s(float v);
std::int32_t mips_floor_w_d(double v);
std::int64_t mips_floor_l_s(float v);
std::int64_t mips_floor_l_d(double v);
std::int32_t mips_get_rounding_mode();
void mips_set_rounding_mode(std::uint32_t rm);
}
