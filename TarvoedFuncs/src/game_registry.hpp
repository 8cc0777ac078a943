// Registered variables: the registry's globals, the RegisteredVar layout, its types and flags,
// and the save-buffer field widths.
#pragma once

#include <cstdint>

#include "game_memory.hpp"

namespace tarvoed::registry {

using namespace tarvo::kit;

inline constexpr std::uint32_t kVarHeapModuleId = 0x800C09D0u;  // byte, 255 = not yet assigned
inline constexpr std::uint32_t kVarHeapCurrent = 0x800E1B4Du;   // byte, 0 or 1
inline constexpr std::uint32_t kVarList = 0x800EBAE0u;          // head word; the tail word follows
inline constexpr std::uint32_t kListTail = 0x4;

// RegisteredVar (24 bytes).
inline constexpr std::uint32_t kVarNext = 0x00, kVarAddress = 0x04, kVarSaved = 0x08, kVarExtra = 0x0C;
inline constexpr std::uint32_t kVarTypeFlags = 0x10, kVarHeap = 0x12, kVarSize = 24;

inline constexpr std::uint32_t kTypeMask = 0xFC00, kFlagMask = 0x3FF;
inline constexpr std::uint32_t kTypeByte = 0x1000, kTypeHalf = 0x2000, kTypeWord = 0x3000, kTypeDouble = 0x4000,
                               kTypeBlock = 0x5000, kTypePointer = 0x7000;
// Within each pair the lower bit selects the saved copy, the upper one the live value.
inline constexpr std::uint32_t kSavedBits = 0x140, kLiveBits = 0x280;
inline constexpr std::uint16_t kNoHeap = 0xFFFF;

// Status reports of the registry (limit 8: every one stops the game).
inline constexpr std::uint32_t kReportLimit = 8;
inline constexpr std::uint32_t kErrNoRoom = 4, kErrBothOfPair = 5, kErrSizeChanged = 6, kErrNoSource = 7,
                               kErrLiveWithOwnBits = 9;

inline std::uint32_t var_id(const std::uint8_t* rdram) { return load_u8(rdram, kVarHeapModuleId); }
inline std::uint32_t var_table(const std::uint8_t* rdram) { return memory::group_table(rdram, var_id(rdram)); }
inline void var_report(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code) {
    memory::report_error(rdram, ctx, kReportLimit, var_id(rdram), code);
}
// Bytes of the saved copy of types 0x1000 to 0x4000, 0 for the others.
inline std::uint32_t scalar_width(std::uint32_t type) {
    switch (type) {
    case kTypeByte: return 1;
    case kTypeHalf: return 2;
    case kTypeWord: return 4;
    case kTypeDouble: return 8;
    default: return 0;
    }
}

}  // namespace tarvoed::registry
