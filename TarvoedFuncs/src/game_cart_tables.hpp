// Console addresses of the cartridge data tables: the slot-class sizes, the block carved into
// the slot array, item directory, load buffer and item tables, and the class rings of the slot
// cache. Names of the block cache's users are noted beside them.
#pragma once

#include <cstdint>

namespace tarvoed::cart_tables {

inline constexpr std::uint32_t kItemCountHint = 0x800BF700u;  // u16, sizes the first allocation
inline constexpr std::uint32_t kClassCounts = 0x800BF704u;    // five u16, one per slot class
inline constexpr std::uint32_t kClassUnits = 0x800BF710u;     // five u16 (KiB), `block_class_units`
inline constexpr std::uint32_t kItemDataBase = 0x800BF71Cu;   // s32 cartridge address, `block_file_base`
inline constexpr std::uint32_t kClassHeads = 0x800DD05Eu;     // u16 per class, `block_ring_cursor`
inline constexpr int kClassCount = 5;

inline constexpr std::uint32_t kBlock = 0x800E0DF0u;          // the carved block
inline constexpr std::uint32_t kSlotCount = 0x800E1908u;      // s32
inline constexpr std::uint32_t kItemCount = 0x800E6144u;      // s32
inline constexpr std::uint32_t kLoadBufferSize = 0x800E308Cu; // s32
inline constexpr std::uint32_t kStagingSize = 0x800E1180u;    // s32
inline constexpr std::uint32_t kStaging = 0x800F0300u;        // staging buffer of compressed items

// Starts of the carved tables, in carving order.
inline constexpr std::uint32_t kSlots = 0x800EBA78u;          // 12-byte slots, `block_slot_table`
inline constexpr std::uint32_t kDirectory = 0x800F2538u;      // item directory words
inline constexpr std::uint32_t kLoadBuffer = 0x800F28F0u;
inline constexpr std::uint32_t kItemIndex = 0x800F17FCu;      // u16 slot, u16 class; `block_id_table`
inline constexpr std::uint32_t kItemHalves = 0x800DFD44u;     // 2 bytes per item, `segment_in_use`
inline constexpr std::uint32_t kItemRecords = 0x800E31E8u;    // 12 bytes per item, `block_segment_table`
inline constexpr std::uint32_t kCarvedEnd = 0x800E3218u;      // `block_buffer_base`

// Slot fields.
inline constexpr std::uint32_t kSlotStamp = 0x00, kSlotOwner = 0x04, kSlotUnit = 0x06, kSlotPrev = 0x08,
                               kSlotNext = 0x0A, kSlotSize = 12;
inline constexpr std::uint16_t kNoSlot = 0xFFFF;

// Fixed 32-byte records on the cartridge.
inline constexpr std::uint32_t kRecordBase = 0x1125880u, kRecordSize = 32;
// Bit 31 of a directory word marks a compressed item.
inline constexpr std::uint32_t kCompressed = 0x80000000u;

}  // namespace tarvoed::cart_tables
