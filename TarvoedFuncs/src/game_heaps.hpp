// Console addresses of the game's own heap ids and bank bytes: the work heap and the object
// heap that section 1 allocates its zeroed records from, and the per-module heap table.
#pragma once

#include <cstdint>

namespace tarvoed::heaps {

inline constexpr std::uint32_t kWorkHeapId = 0x800BF960u;        // byte, 255 = not created yet
inline constexpr std::uint32_t kObjectHeapLocked = 0x800BF970u;  // byte
inline constexpr std::uint32_t kObjectHeapId = 0x800BF980u;      // byte, 255 = not created yet
inline constexpr std::uint32_t kObjectHeapBank = 0x800EBA98u;    // byte, 0 or 1
inline constexpr std::uint32_t kHeapArenaSelect = 0x800DD018u;   // byte, the module heap's arena
inline constexpr std::uint32_t kModuleHeapTable = 0x800E0DF8u;   // word per heap id
inline constexpr std::uint32_t kWorkHeapValue = 0x800CA120u;     // last value given to the work heap
inline constexpr std::uint32_t kBankSweepList = 0x800E1DE4u;     // address of a list header
inline constexpr std::uint32_t kNotCreated = 255;

}  // namespace tarvoed::heaps
