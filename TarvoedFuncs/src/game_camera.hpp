// The follow camera's working records: the per-frame camera_frame, the persistent
// camera_control and its four camera_settings, the camera globals and tuning values, and the
// vector steps the camera code shares.
#pragma once

#include <bit>
#include <cstdint>

#include "game_physics.hpp"
#include "game_script.hpp"
#include "game_transform.hpp"
#include "tarvo/kit.hpp"

namespace tarvoed::camera {

using namespace tarvo::kit;
using xform::Vec3;
using xform::load_vec;
using xform::store_vec;
using xform::add;
using xform::copy_words;
using physics::sub;
using physics::scale;
using physics::dot;

// camera_frame (208 bytes).
namespace frame {
// The last named field, kStep3 at 0xCC, is one word, so it ends exactly at 0xD0 = 208.
constexpr std::uint32_t kSize = 208;
// Byte offsets from the start of the record. Neighbours 12 bytes apart, such as kPos at 0x20 and
// kWanted at 0x2C, leave room for exactly three floats.
constexpr std::uint32_t kState = 0x00, kBody = 0x04, kControl = 0x08, kSettings = 0x0C, kBase = 0x10, kDefaults = 0x14,
                        kPending = 0x18, kObject = 0x1C, kPos = 0x20, kWanted = 0x2C, kProbe = 0x38, kTarget = 0x44,
                        kFocus = 0x50, kTarget2 = 0x5C, kFocus2 = 0x68, kYawLimited = 0x74, kYawStep = 0x78,
                        kYawRest = 0x7C, kFar = 0x90, kAim = 0xA0, kMove = 0xAC, kUp = 0xB8, kStep1 = 0xC4,
                        kStep2 = 0xC8, kStep3 = 0xCC;
}  // namespace frame
// camera_control.
namespace control {
// The fields from 0x74 on lie one byte apart, so a word store at kFlags74 would also overwrite
// kFlags75 and kSearch.
constexpr std::uint32_t kDefaults = 0x00, kBase = 0x04, kPending = 0x08, kCurrent = 0x0C, kRef = 0x10, kHeld = 0x1C,
                        kFixedAim = 0x28, kFixedPos = 0x34, kFixedDir = 0x40, kFixedUp = 0x4C, kBlend = 0x58,
                        kYawMemo = 0x5C, kMode = 0x60, kTimer64 = 0x64, kTimer68 = 0x68, kTimer6C = 0x6C, kStill = 0x70,
                        kFlags74 = 0x74, kFlags75 = 0x75, kSearch = 0x76;
}  // namespace control
// camera_settings (124 bytes).
namespace settings {
constexpr std::uint32_t kSize = 124;
// kFlagsA and kFlagsB are adjacent halfwords. A 32-bit access at 0x70 would touch both.
constexpr std::uint32_t kAimOffset = 0x00, kFocusOffset = 0x0C, kMinDist = 0x18, kMaxDist = 0x1C, kYawCentre = 0x28,
                        kYawRange = 0x2C, kPitchCentre = 0x30, kPitchRange = 0x34, kFixed1 = 0x38, kFixed2 = 0x44,
                        kFixed3 = 0x50, kTurnA = 0x54, kTurnB = 0x58, kValue5C = 0x5C, kLowZ = 0x60, kHighZ = 0x64,
                        kTarget = 0x68, kTarget2 = 0x6C, kFlagsA = 0x70, kFlagsB = 0x72, kPart = 0x78;
}  // namespace settings
// Flags B bits.
constexpr std::uint32_t kTwoTargets = 0x0002, kNoSearch = 0x0004, kPathMode = 0x0008, kTiltOffBit = 0x0020,
                        kReAim = 0x0040, kFixedAimBit = 0x1000, kFixedPosBit = 0x2000, kFixedViewBit = 0x4000;

// Globals.
constexpr std::uint32_t kCycleFlag = 0x800BFA42u, kResetRequest = 0x800E1B18u, kFixedView = 0x800F28ECu,
                        kTiltOff = 0x800EB9BCu, kCloserCheck = 0x800C0650u, kStillThreshold = 0x800EB878u,
                        kStillLimit = 0x800EB8A0u, kArrival = 0x800EB88Cu, kOptions = 0x800EB8D4u,
                        kElapsed = 0x800E1C0Cu, kStepLength = 0x800E1C14u, kYawStepSize = 0x800EB8C8u,
                        kWeightLimit = 0x800EB870u, kProbeSettings = 0x800DD078u, kOrbitNudge = 0x800C7220u;

// Reinterprets the bit pattern without converting the number: 0x3F800000 gives 1.0f.
inline float fbits(std::uint32_t b) { return std::bit_cast<float>(b); }
inline std::uint32_t ubits(float f) { return std::bit_cast<std::uint32_t>(f); }
inline float kPi() { return fbits(0x40490FDBu); }
// Same mantissa as kPi with the exponent one higher, so it is exactly twice that float.
inline float kTwoPi() { return fbits(0x40C90FDBu); }

// Holds only the console address of a camera_frame and owns nothing. The accessors load from rdram
// on every call, so a pointer changed in the record is seen at the next use.
struct Frame {
    std::uint32_t at;
    // Computes an address and reads nothing, unlike the two accessors below, which load the
    // pointer stored there.
    std::uint32_t f(std::uint32_t off) const { return at + off; }
    std::uint32_t control(const std::uint8_t* rdram) const { return load_u32(rdram, at + frame::kControl); }
    std::uint32_t settings(const std::uint8_t* rdram) const { return load_u32(rdram, at + frame::kSettings); }
};
inline std::uint32_t flags_b(const std::uint8_t* rdram, std::uint32_t s) { return load_u16(rdram, s + settings::kFlagsB); }
// Replaces the whole halfword and drops bits above 15. To change one flag, combine it with the
// value from flags_b first.
inline void set_flags_b(std::uint8_t* rdram, std::uint32_t s, std::uint32_t v) {
    store_u16(rdram, s + settings::kFlagsB, static_cast<std::uint16_t>(v));
}
// Read, modify, write of a single byte: 0x05 with bits 0x82 becomes 0x87, and neighbouring bytes
// stay untouched.
inline void or_u8(std::uint8_t* rdram, std::uint32_t at, std::uint32_t bits) {
    store_u8(rdram, at, static_cast<std::uint8_t>(load_u8(rdram, at) | bits));
}
inline void clear_u8(std::uint8_t* rdram, std::uint32_t at, std::uint32_t bits) {
    store_u8(rdram, at, static_cast<std::uint8_t>(load_u8(rdram, at) & ~bits));
}

// The grouping (y² + x²) + z² matters, because single-precision rounding after each step can make
// another order differ in the last bit.
inline float length(std::uint8_t* rdram, cpu_context* ctx, const Vec3& v) {
    return script::game_sqrt(rdram, ctx, (v.y * v.y + v.x * v.x) + v.z * v.z);
}
// v * (1 / |v|), unchanged when the length is 0.0.
inline Vec3 normalised(std::uint8_t* rdram, cpu_context* ctx, const Vec3& v) {
    const float l = length(rdram, ctx, v);
    // Keeps the division below from producing an infinity for a zero vector. Callers can therefore
    // get back a vector that is not of unit length.
    if (l == 0.0f) return v;
    // One reciprocal scales all three components: (0, 3, 4) has length 5 and becomes about (0,
    // 0.6, 0.8). Dividing each component instead could round differently.
    return scale(v, fbits(0x3F800000u) / l);
}
// Exact test: -0.0 counts as zero and a NaN does not. A component of 1e-30 fails it although its
// square underflows to 0.0.
inline bool is_zero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// One wrapping step into [0, 2 pi) / (-pi, pi] through the game's routines.
inline float wrap_positive(std::uint8_t* rdram, cpu_context* ctx, float a) {
    // The angle travels in float register 12, so it must be set before the call.
    set_fpr_f32(ctx, 12, a);
    call_func(func_80047668, rdram, ctx);
    return ret_f32(ctx);
}
// Differs from wrap_positive for angles above pi: 3 pi / 2 comes back as about -pi / 2.
inline float wrap_signed(std::uint8_t* rdram, cpu_context* ctx, float a) {
    set_fpr_f32(ctx, 12, a);
    call_func(func_800475E4, rdram, ctx);
    return ret_f32(ctx);
}

}  // namespace tarvoed::camera
