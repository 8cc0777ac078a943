// A holder's draw state: its fields, how a node reaches it, and the failure report that the
// holder routines make for missing records.
#pragma once

#include <cstdint>

#include "game_modes.hpp"
#include "tarvo/kit.hpp"

namespace tarvoed::draw_state {

using namespace tarvo::kit;

inline constexpr std::uint32_t kSize = 48;
inline constexpr std::uint32_t kAttached = 0x08, kKind = 0x10, kCleared = 0x14, kLevel1 = 0x1D, kLevel2 = 0x1E,
                               kLevel3 = 0x1F, kFlags = 0x20, kListEnd = 0x24, kDisplay = 0x25, kNear = 0x26,
                               kFar = 0x27, kSavedFlags = 0x28, kSavedLevel1 = 0x2C, kSavedLevel2 = 0x2D,
                               kSavedDisplay = 0x2E, kSpare = 0x2F;
// Holder fields.
inline constexpr std::uint32_t kHolderOwner = 0x00, kHolderState = 0x04, kHolderSlot = 0x20;
// Report codes.
inline constexpr std::uint32_t kAlreadySet = 13, kNoHolder = 14, kNoRecord = 15;

// The draw state of a node (through its holder).
inline std::uint32_t of_node(const std::uint8_t* rdram, std::uint32_t node) {
    return load_u32(rdram, load_u32(rdram, node + 4) + kHolderState);
}

// Reports a missing holder (14) or draw state (15); true when both are there.
inline bool check_holder(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t holder) {
    if (holder == 0) {
        tarvoed::modes::report_failure(rdram, ctx, kNoHolder);
        return false;
    }
    if (load_u32(rdram, holder + kHolderState) == 0) {
        tarvoed::modes::report_failure(rdram, ctx, kNoRecord);
        return false;
    }
    return true;
}

}  // namespace tarvoed::draw_state
