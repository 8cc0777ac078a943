// Records and globals that the object editing commands of the game's scripts touch: the model's
// part table, the world-transform stamp and the body fields that a scale edit fills.
#pragma once

#include <cstdint>

namespace tarvoed::object_edit {

// Global: the current stamp of world transforms (other files: frame_stamp).
inline constexpr std::uint32_t kTransformStamp = 0x800EB84Cu;

// game_object: kind word.
inline constexpr std::uint32_t kObjKind = 0x00;
// game_object flag bits (+0x30).
inline constexpr std::uint32_t kFlagNoScale = 0x4, kFlagUniformScale = 0x8;

// object_model
inline constexpr std::uint32_t kModelParts = 0x90;       // part table, 20-byte entries (+0 = part object)
inline constexpr std::uint32_t kPartSize = 20;
inline constexpr std::uint32_t kModelPartsMoved = 0xE8;  // u8

// object_transform
inline constexpr std::uint32_t kTransformSize = 0x58, kTransformPos = 0x04;

// object_body
inline constexpr std::uint32_t kBodyState = 0x0C, kBodyScale = 0x48;
inline constexpr std::uint32_t kBodyHasScale = 0x1000;

// Option bits (object_options +0x20) that steer refreshing the descendants.
inline constexpr std::uint32_t kOptRefresh = 0x2, kOptRefreshWithBody = 0x8000;

}  // namespace tarvoed::object_edit
