// Record layouts of the game's generic containers: the counted list header, the 16-bit key
// map nodes kept on it, the per-entry switch arrays, and the keyed node lists whose nodes carry
// an attached record.
#pragma once

#include <cstdint>

namespace tarvoed::containers {

// ListHeader: first, last, count (signed word).
inline constexpr std::uint32_t kHeaderSize = 12, kFirst = 0x00, kLast = 0x04, kCount = 0x08;

// KeyNode of the key map: links at +0/+4/+8, 16-bit key, 32-bit value.
inline constexpr std::uint32_t kKeyNodeSize = 20, kNext = 0x00, kPrev = 0x04, kOwner = 0x08;
inline constexpr std::uint32_t kMapKey = 0x0C, kMapValue = 0x10;
inline constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

// SwitchEntry arrays: 20-byte entries, the owning record keeps the array and its count.
inline constexpr std::uint32_t kSwitchEntrySize = 20, kSwitchTarget = 0x04, kSwitchA = 0x10, kSwitchB = 0x11;
inline constexpr std::uint32_t kOwnerArray = 0x90, kOwnerCount = 0x94;
inline constexpr std::uint32_t kAllEntries = 0xFFFF;
// The flag word of a switched record and the bits a switch turns off.
inline constexpr std::uint32_t kTargetFlags = 0x30, kSwitchedOffBits = 0x83;

// KeyedListNode: links, key, value and its copy, the attached record.
inline constexpr std::uint32_t kKeyedNodeSize = 28, kKeyedKey = 0x0C, kKeyedValue = 0x10, kKeyedValueCopy = 0x14,
                               kKeyedAttached = 0x18;

}  // namespace tarvoed::containers
