// Console addresses of the scene-node pool: 513 pooled nodes (the last one the shared overflow
// node), their use flags, the search cursor, the live and peak counts, and the nodes' transform
// blocks; with the node fields the pool touches.
#pragma once

#include <cstdint>

namespace tarvoed::node_pool {

inline constexpr std::uint32_t kNodeArray = 0x800C9AD4u;      // `scene_node_array`
inline constexpr std::uint32_t kUsed = 0x800C9AE0u;           // `scene_node_used`, 512 halfwords
inline constexpr std::uint32_t kCursor = 0x800C9EE0u;         // `scene_node_cursor`
inline constexpr std::uint32_t kLive = 0x800C9EE4u;           // `scene_node_live`
inline constexpr std::uint32_t kTransforms = 0x800C9EE8u;     // `node_transform_array`
inline constexpr std::uint32_t kPeak = 0x800EBA94u;           // `scene_node_peak`
inline constexpr std::uint32_t kClearedWithArray = 0x800EBB8Cu;  // also the start frames' random stream
inline constexpr std::uint32_t kClearedBySetup = 0x800F2620u;

inline constexpr std::uint32_t kSlots = 512, kNodes = 513, kNodeSize = 60, kTransformSize = 88;
inline constexpr std::uint32_t kOverflowOffset = 0x7800u;  // node 512

// SceneNode fields.
inline constexpr std::uint32_t kKind = 0x00, kOwner = 0x04, kPrevSibling = 0x14, kNextSibling = 0x18,
                               kParent = 0x1C, kTransform = 0x20, kFlags = 0x2C, kFlags2 = 0x30, kLevel = 0x38;
// Parent list head fields.
inline constexpr std::uint32_t kFirstChild = 0x08, kLastChild = 0x0C, kChildCount = 0x10;

}  // namespace tarvoed::node_pool
