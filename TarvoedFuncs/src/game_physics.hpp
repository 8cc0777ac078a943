// The moving body record of the game's physics, its globals and the vector steps its
// routines share (single precision, components in the order x, y, z).
#pragma once

#include <bit>
#include <cstdint>

#include "game_transform.hpp"
#include "tarvo/kit.hpp"

namespace tarvoed::physics {

using namespace tarvo::kit;
using xform::Vec3;

// PhysicsBody fields.
namespace body {
constexpr std::uint32_t kDef = 0x04, kModeFlags = 0x08, kStateFlags = 0x0C, kGravity = 0x10, kSlopeLimit = 0x18;
constexpr std::uint32_t kKeepOverride = 0x1C, kBounceOverride = 0x20, kFrameAccum = 0x24, kVelocity = 0x3C;
constexpr std::uint32_t kScale = 0x48, kMoveRate = 0x54, kPendingMove = 0x6C, kPrev = 0x78, kCur = 0xD0;
constexpr std::uint32_t kTargetRot = 0x128, kLastSubsteps = 0x14C, kAux = 0x150, kBlend = 0x160;
constexpr std::uint32_t kPushScale = 0x164, kContactKeep = 0x174, kPushDir = 0x184, kAxisRateC = 0x190;
constexpr std::uint32_t kBarrier = 0x19C, kRestPos = 0x1A8, kBaseVelocity = 0x1B4, kSkipCounter = 0x1D8;
constexpr std::uint32_t kAttachNode = 0x284, kHistA = 0x288, kHistB = 0x2E0, kHoverHeight = 0x1EC;
// Positions inside the two bracketing transforms.
constexpr std::uint32_t kPrevPos = kPrev + xform::kPos, kCurPos = kCur + xform::kPos, kCurRot = kCur + xform::kRot;
}  // namespace body

// Scene node fields the bodies use: info (+0x08 of it holds the address of the body word) and
// the address of the world Transform.
namespace node {
constexpr std::uint32_t kInfo = 0x04, kInfoBodyRef = 0x08, kWorldXform = 0x24;
// Scene-graph links of a node (kind 2 = a node that can carry bodies).
constexpr std::uint32_t kKind = 0x00, kFirstChild = 0x08, kLastChild = 0x0C, kChildCount = 0x10;
constexpr std::uint32_t kNextSibling = 0x14, kPrevSibling = 0x18, kParent = 0x1C, kCarrierKind = 2;
}  // namespace node
// BodyAux motion block: velocity vector, angle about the axis, axis vector.
namespace aux {
constexpr std::uint32_t kMotionVelocity = 0x114, kMotionAngle = 0x120, kMotionAxis = 0x124;
}  // namespace aux

// Globals shared by all bodies during one body's update.
constexpr std::uint32_t kBodyUpdateCallbacks = 0x800DFE4Cu, kPhysicsStep = 0x800E1C14u, kRestSpeed = 0x800C0780u;
constexpr std::uint32_t kStepperSplitA = 0x800C0784u, kStepperSplitB = 0x800C0788u, kContactPass = 0x800C0790u;
constexpr std::uint32_t kContactFlag = 0x800C0794u, kContactArray = 0x800C07A0u, kSpecialContactZ = 0x800C07A4u;
constexpr std::uint32_t kFrameContactBits = 0x800E2840u, kFrameContacts = 0x800E2844u, kContactSize = 0x6C;
constexpr std::uint32_t frame_slot(std::uint32_t i) { return kFrameContacts + kContactSize * i; }

// The game's near-zero bound of one component (an immediate of its code).
inline float near_zero_bound() { return std::bit_cast<float>(0x3A83126Fu); }
inline bool near_zero(const Vec3& v) {
    const float e = near_zero_bound();
    return c_lt(abs_s(v.x), e) && c_lt(abs_s(v.y), e) && c_lt(abs_s(v.z), e);
}

inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 scale(const Vec3& v, float f) { return {v.x * f, v.y * f, v.z * f}; }
// (a.x·b.x + a.y·b.y) + a.z·b.z.
inline float dot(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

// ContactRecord fields.
namespace contact {
constexpr std::uint32_t kHitParam = 0x00, kNormal = 0x04, kPoint = 0x10, kShapeA = 0x1C, kShapeB = 0x20, kHitNode = 0x24;
constexpr std::uint32_t kFlags = 0x28, kKind = 0x30, kRemaining = 0x34, kProbeVec = 0x40, kProbeOrigin = 0x4C;
constexpr std::uint32_t kProbeLen = 0x58, kKeepFactor = 0x5C, kBounceFactor = 0x60;
constexpr std::uint32_t kDiscarded = 99;
}  // namespace contact

// The surface flags of a shape, or -1 when the shape has no Surface record (word +0x0C = -1).
inline std::int32_t surface_flags(const std::uint8_t* rdram, std::uint32_t shape) {
    const std::uint32_t s = load_u32(rdram, shape + 0x0C);
    if (s == 0xFFFFFFFFu) return -1;
    return load_u16(rdram, s + 0x02);
}
// The shape has a Surface with any of `bits`.
inline bool surface_has(const std::uint8_t* rdram, std::uint32_t shape, std::uint32_t bits) {
    const std::int32_t f = surface_flags(rdram, shape);
    return f >= 0 && (static_cast<std::uint32_t>(f) & bits) != 0;
}
// A contact of kind 7 or 8.
inline bool weak_contact(const std::uint8_t* rdram, std::uint32_t c) { return load_u32(rdram, c + contact::kKind) - 7u < 2u; }
// The up component of a normal: (0·x + 0·y) + z, so that an infinite x or y gives NaN.
inline float up_component(const Vec3& n) { return (0.0f * n.x + 0.0f * n.y) + n.z; }

inline std::uint32_t mode_flags(const std::uint8_t* rdram, std::uint32_t b) { return load_u32(rdram, b + body::kModeFlags); }
inline std::uint32_t state_flags(const std::uint8_t* rdram, std::uint32_t b) { return load_u32(rdram, b + body::kStateFlags); }

// The length of v through the game's square root routine.
inline float length(std::uint8_t* rdram, cpu_context* ctx, const Vec3& v) {
    set_fpr_f32(ctx, 12, dot(v, v));
    call_func(func_80003650, rdram, ctx);
    return ret_f32(ctx);
}

}  // namespace tarvoed::physics
