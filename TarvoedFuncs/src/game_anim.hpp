// The animation state of an object: where it is reached from an object, its fields, and the
// globals of the root-motion queries.
#pragma once

#include <cstdint>

#include "tarvo/kit.hpp"

namespace tarvoed::anim {

using namespace tarvo::kit;

// AnimState fields.
inline constexpr std::uint32_t kClip = 0x04;        // AnimClip record, 0 = none (+0x00: its ClipData)
inline constexpr std::uint32_t kFrame = 0x74;       // u16 current frame
inline constexpr std::uint32_t kFps = 0xCE;         // byte frames per second

inline constexpr std::uint32_t kRootVelocity = 0x800C9AA0u;  // three f32, `root_velocity`
inline constexpr std::uint32_t kRootRotation = 0x800C9AB0u;  // 3 x 3 f32 row-major, `root_rotation`

// The object's AnimState: the first word of the record at the object's +0x04.
inline std::uint32_t anim_state(const std::uint8_t* rdram, std::uint32_t object) {
    return load_u32(rdram, load_u32(rdram, object + 4));
}
// The ClipData of the state's current clip, or 0 when there is no clip or it has no data.
inline std::uint32_t clip_data(const std::uint8_t* rdram, std::uint32_t state) {
    const std::uint32_t clip = load_u32(rdram, state + kClip);
    return clip == 0 ? 0u : load_u32(rdram, clip);
}

}  // namespace tarvoed::anim

namespace tarvoed::anim {

// AnimState fields of the event track.
inline constexpr std::uint32_t kLookupTable = 0x10;  // word whose address goes to the frame lookups
inline constexpr std::uint32_t kEventCursor = 0x77;  // byte, 255 = before the first entry (backward)
inline constexpr std::uint32_t kCountdowns = 0x78;   // one countdown byte per entry
inline constexpr std::uint32_t kJointTable = 0x90;   // 20-byte rows, +0x00 joint node

// Event entries (12 bytes) and their definitions.
inline constexpr std::uint32_t kEntryDef = 0x00, kEntryFrame = 0x06, kEntryJoint = 0x08, kEntrySize = 12;
inline constexpr std::uint32_t kDefId = 0x00, kDefKind = 0x04, kDefCountdown = 0x06, kDefParam = 0x07;
inline constexpr std::uint32_t kSetEntryCount = 0x1A;  // byte of the clip's event set
inline constexpr std::uint8_t kNeverFire = 255;
inline constexpr std::uint32_t kEventSoundSource = 0x800EBA54u;  // word handed to the sound events

}  // namespace tarvoed::anim

namespace tarvoed::anim {

// Clock globals.
inline constexpr std::uint32_t kGameTimeMs = 0x800E1BC4u;   // `game_time_ms` (`game_clock` elsewhere)
inline constexpr std::uint32_t kPauseTimeMs = 0x800E1C10u;  // `pause_time_ms`
inline constexpr std::uint32_t kFrameStamp = 0x800EB84Cu;   // `frame_stamp`
inline constexpr std::uint32_t kStepMode = 0x800BF6F0u;     // `anim_step_mode`
inline constexpr std::uint32_t kRandomStream = 0x800EBB8Cu; // random stream of the start frames

// AnimState fields of the clock and the clip changes.
inline constexpr std::uint32_t kClipId = 0x08, kLoopsLeft = 0x76, kPreviousClip = 0x84, kPendingClip = 0x88,
                               kPendingStart = 0x8C, kEnded = 0x8E, kAtLast = 0x8F, kStartMs = 0xB4,
                               kOverrunMs = 0xB8, kStepMs = 0xBC, kHookFrame = 0xC0, kHoldSingle = 0xC2,
                               kHookPending = 0xC3, kUpdates = 0xCC, kChangePending = 0xCF, kStamp = 0xD8,
                               kClocked = 0xE9;

}  // namespace tarvoed::anim
