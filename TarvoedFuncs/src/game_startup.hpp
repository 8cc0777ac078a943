// Console addresses of the start-up name list, the three text buffers, the number pair parsed
// from text and the bytes that the bank switches and the clock-stamp reset touch.
#pragma once

#include <cstdint>

namespace tarvoed::startup {

inline constexpr std::uint32_t kNameCount = 0x80021F88u;     // halfword: records of data item 43
inline constexpr std::uint32_t kNameItem = 43, kNameItemFlags = 0x8000, kNameRecordSize = 64, kNameOffset = 2;
inline constexpr std::uint32_t kNameList = 0x800E1E10u;      // `name_list`: header address
inline constexpr std::uint32_t kNameTable = 0x800E1ECAu;     // `name_table`: 30-byte entries
inline constexpr std::uint32_t kNameEntrySize = 30;
inline constexpr std::uint32_t kNameCountByte = 0x800E282Au;
inline constexpr std::uint32_t kNameCleared = 0x800E282Cu;   // halfword
inline constexpr std::uint32_t kTextA = 0x800E1B90u;         // `text_buffer_a`
inline constexpr std::uint32_t kTextB = 0x800E1B72u;         // `text_buffer_b`, empty = unset
inline constexpr std::uint32_t kTextC = 0x800E1B54u;         // `text_buffer_c`, work copy
inline constexpr std::uint32_t kNumberPair = 0x800E1EC4u;    // `text_number_pair`
inline constexpr std::uint32_t kRestartText = 0x800BF943u;   // byte
inline constexpr std::uint32_t kSlotNames = 0x800E6176u;     // 10-byte entries of the game data
inline constexpr std::uint32_t kSlotNameSize = 10;
inline constexpr std::uint32_t kPauseByte = 0x800E1EC8u;
inline constexpr std::uint32_t kLevelStamp = 0x800BF944u;
inline constexpr std::uint32_t kSpawnStamp = 0x800EB84Cu;   // copied into each spawned slot
inline constexpr std::uint32_t kLowestMode = 1, kHighestMode = 9;
inline constexpr std::uint32_t kModeUnsetCode = 49, kModeRangeCode = 19;

}  // namespace tarvoed::startup
