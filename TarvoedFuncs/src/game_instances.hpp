// Console addresses and record offsets of the entity instance pool and the template list.
#pragma once

#include <cstdint>

namespace tarvoed::instances {

inline constexpr std::uint32_t kSlotCount = 0x800BF674u;       // `instance_slot_count`
inline constexpr std::uint32_t kTemplateList = 0x800BF678u;    // `entity_template_list`: first, last, count
inline constexpr std::uint32_t kSlots = 0x800BF684u;           // `instance_slots`, 60-byte records
inline constexpr std::uint32_t kComponentCache = 0x800BF688u;  // `instance_component_cache`, 44 bytes a slot
inline constexpr std::uint32_t kSlotTags = 0x800BF68Cu;        // `instance_slot_tags`, a word a slot
inline constexpr std::uint32_t kComponentOps = 0x800BF550u;    // `entity_component_ops`, 11 x 24 bytes
inline constexpr std::uint32_t kComponentOpsStride = 24, kOpCopy = 0x00, kOpCreate = 0x08, kOpNotify = 0x10;
inline constexpr std::uint32_t kSpawnWorld = 0x800E1A80u;      // `marked_tree` of the mode code
inline constexpr std::uint32_t kSpawnStamp = 0x800EB84Cu;
inline constexpr std::uint32_t kReleaseChannel = 0x800EBA54u;  // `node_kind_1` of the mode code
inline constexpr std::uint32_t kPendingNodes = 0x800E1DFCu;
inline constexpr std::uint32_t kGameTime = 0x800E1BC4u;        // `game_time_ms` (`game_clock`)

inline constexpr std::uint32_t kEntityWords = 11, kEntitySize = 44, kSlotSize = 60, kTemplateNodeSize = 20;
inline constexpr std::uint32_t kSlotHandleBase = 0x10000;

// InstanceSlot fields.
inline constexpr std::uint32_t kSlotState = 0x00, kSlotEntity = 0x04, kSlotList = 0x08, kSlotNext = 0x14,
                               kSlotWorld = 0x20, kSlotLocal = 0x24, kSlotStamp = 0x28, kSlotMark = 0x2C,
                               kSlotFlags = 0x30, kSlotKey = 0x34;
inline constexpr std::uint32_t kSlotFlagTracked = 0x20;
// Owner list header: its transform word.
inline constexpr std::uint32_t kOwnerTransform = 0x24;
// EntityInfo fields and flags.
inline constexpr std::uint32_t kInfoWord0 = 0x00, kInfoHandle = 0x04, kInfoKind = 0x0C, kInfoFlagWord = 0x20,
                               kInfoHeadSide = 0x24, kInfoFlags = 0x25;
inline constexpr std::uint32_t kInfoLinked = 0x02, kInfoSpawned = 0x04, kInfoTemplate = 0x10, kInfoFlag40 = 0x40;
inline constexpr std::uint32_t kInfoFrameTest = 0x20000;
// TemplateNode fields.
inline constexpr std::uint32_t kNodeHandle = 0x0C, kNodeEntity = 0x10;
// Component 0 fields.
inline constexpr std::uint32_t kC0Kind8 = 0x04, kC0Source = 0x14, kC0Block = 0x18, kC0Pending = 0x9C,
                               kC0Count = 0xA8, kC0List = 0xB0, kC0StartA = 0xB4, kC0StartB = 0xBC;
inline constexpr std::uint32_t kBlockWords = 22;

}  // namespace tarvoed::instances
