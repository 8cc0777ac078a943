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
