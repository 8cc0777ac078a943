// The motion-state component of a node body (slot +0x1C): its layout, the globals of the
// per-update motion and the small call helpers its functions share.
#pragma once

#include <bit>
#include <cstdint>

#include "game_calls.hpp"

namespace tarvoed::motion {

using namespace tarvo::kit;

// MotionState (64 bytes).
inline constexpr std::uint32_t kFlag0 = 0x00, kFlag1 = 0x01, kRotateOn = 0x02, kSwingOn = 0x03;
inline constexpr std::uint32_t kPosition = 0x04, kAngles = 0x10, kRotateStep = 0x1C, kSwingStep = 0x20;
inline constexpr std::uint32_t kSwingLimit = 0x24, kRotation = 0x28, kSub = 0x2C, kMarker = 0x30, kExtra = 0x34;

inline constexpr std::uint32_t kMarkerEnabled = 0x800BF6D0u;  // motion_marker_enabled, byte
inline constexpr std::uint32_t kAnglesX = 0x800BF6D4u;        // motion_angles (x is also the swing value)
inline constexpr std::uint32_t kAnglesY = 0x800BF6D8u;
inline constexpr std::uint32_t kAnglesZ = 0x800BF6DCu;
inline constexpr std::uint32_t kSwingStepNow = 0x800BF6E0u;  // motion_swing_step
inline constexpr std::uint32_t kMarkerListArg = 0x800E1B28u;
inline constexpr std::uint32_t kMarkerList = 0x800E1C18u;

inline constexpr float kPi = std::bit_cast<float>(0x40490FDBu);      // 3.1415927
inline constexpr float kTwoPi = std::bit_cast<float>(0x40C90FDBu);   // 6.2831855
inline constexpr float kHalfPi = std::bit_cast<float>(0x3FC90FDBu);  // 1.5707964

inline std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The sub-object S of a motion state.
inline std::uint32_t sub(std::uint8_t* rdram, std::uint32_t c) { return load_u32(rdram, c + kSub); }

// The motion state of a node reference of type 2 (a node), or 0.
inline std::uint32_t of_reference(std::uint8_t* rdram, std::uint32_t r) {
    if (load_u32(rdram, r) != 2) return 0;
    const std::uint32_t body = load_u32(rdram, r + 4);
    return body != 0 ? load_u32(rdram, body + 0x1C) : 0u;
}

// Turns a transform block by an angle about one axis (the game's rotation routines).
inline void turn(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc axis, std::uint32_t block, float angle) {
    callv(rdram, ctx, axis, {block, bits(angle)});
}

// The four identical wrappers of the sub-object's three-word setter.
inline void set_three(std::uint8_t* rdram, cpu_context* ctx) {
    const std::uint32_t c = arg_u32(ctx, 0), x = arg_u32(ctx, 1), y = arg_u32(ctx, 2), z = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t s = callv(rdram, ctx, func_80032644, {c});
    callv(rdram, ctx, func_800874A0, {s, x, y, z});
}

}  // namespace tarvoed::motion
