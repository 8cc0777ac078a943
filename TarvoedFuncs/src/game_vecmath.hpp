// The game's single-precision orientation maths: the sine table, the scratch records of the
// matrix and quaternion routines, and the axis rotation shared by the three rotate routines.
#pragma once

#include <bit>
#include <cstdint>

#include "game_modes.hpp"
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

namespace tarvoed::vecmath {

using namespace tarvo::kit;

inline constexpr std::uint32_t kSineTable = 0x800EC2E0u;  // sine_table, 8192 signed halfwords
inline constexpr std::uint32_t kSineSteps = 8192, kSineMask = 0x1FFF, kQuarterTurn = 2048, kHalfTurn = 4096;
// Doubles: scale and offset of the table's first half, then of its second half.
inline constexpr std::uint32_t kSineScaleLow = 0x800C6480u, kSineOffsetLow = 0x800C6488u;
inline constexpr std::uint32_t kSineScaleHigh = 0x800C6490u, kSineOffsetHigh = 0x800C6498u;
inline constexpr std::uint32_t kSimilarityScratch = 0x800CA0C0u;  // 9 floats
inline constexpr std::uint32_t kQuatProducts = 0x800CA0E4u;       // 9 floats
inline constexpr std::uint32_t kSlerpScratch = 0x800CA108u;       // 4 floats
inline constexpr std::uint32_t kNormaliseMin = 0x800BF950u;       // float

// Constants that the routines build from immediates.
inline constexpr std::uint32_t kSnapBits = 0x38D1B717u;        // 0.0001
inline constexpr std::uint32_t kTwoPiBits = 0x40C90FDBu;
inline constexpr std::uint32_t kSineStepsBits = 0x46000000u;   // 8192.0
inline constexpr std::uint32_t kRadiansToUnitsBits = 0x4622F983u;  // 65536 / 2pi
inline constexpr std::uint32_t kTwoPow31Bits = 0x4F000000u;
inline constexpr std::uint32_t kHalfToUnitBits = 0x38000100u;  // about 1/32767

inline float bits(std::uint32_t b) { return std::bit_cast<float>(b); }

inline std::int32_t sine_entry(const std::uint8_t* rdram, std::uint32_t index) {
    return load_s16(rdram, kSineTable + 2 * (index & kSineMask));
}

enum class Axis { X, Y, Z };

// Rotates the 88-byte transform about one axis: a rotation built in a stack transform from
// three rows is combined into the argument transform.
inline void rotate_about(std::uint8_t* rdram, cpu_context* ctx, Axis axis) {
    const std::uint32_t transform = arg_u32(ctx, 0);
    const float angle = std::bit_cast<float>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0xA8);
    const std::uint32_t local = frame.addr(0x18), rows = frame.addr(0x70);
    callv(rdram, ctx, func_8007A938, {local});
    set_fpr_f32(ctx, 12, angle);
    call_func(func_80003660, rdram, ctx);
    float c = ret_f32(ctx);
    set_fpr_f32(ctx, 12, angle);
    call_func(func_80003B30, rdram, ctx);
    float s = ret_f32(ctx);
    const float snap = bits(kSnapBits);
    if (abs_s(c) < snap) c = 0.0f;
    if (abs_s(s) < snap) s = 0.0f;
    const float ns = neg_s(s);
    float m[9];
    switch (axis) {
        case Axis::X: m[0] = 1, m[1] = 0, m[2] = 0, m[3] = 0, m[4] = c, m[5] = s, m[6] = 0, m[7] = ns, m[8] = c; break;
        case Axis::Y: m[0] = c, m[1] = 0, m[2] = ns, m[3] = 0, m[4] = 1, m[5] = 0, m[6] = s, m[7] = 0, m[8] = c; break;
        case Axis::Z: m[0] = c, m[1] = s, m[2] = 0, m[3] = ns, m[4] = c, m[5] = 0, m[6] = 0, m[7] = 0, m[8] = 1; break;
    }
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(rdram, rows + 4 * i, m[i]);
    callv(rdram, ctx, func_8007C6D4, {local, rows, rows + 12, rows + 24});
    callv(rdram, ctx, func_8007B4E4, {transform, local, transform});
}

}  // namespace tarvoed::vecmath
