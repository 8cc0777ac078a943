#pragma once
// The stand-in game of the display tests: what the test and the stand-in's program both know.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvo/save.hpp"

namespace displaytest {

inline const char* const stand_in_game_id = "display.pond";
inline constexpr std::uint32_t stand_in_save_type = 3;  // 32 KiB
// Printed once the game's save data is written to the save memory, and not yet to the disk.
inline constexpr const char* save_owed_line = "stand-in game: save data written, not yet on the disk\n";

// The save data the stand-in writes.
inline std::vector<std::uint8_t> save_pattern() {
    std::vector<std::uint8_t> v(tarvo::save_size_for_type(stand_in_save_type));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3 + (i >> 8));
    return v;
}

}  // namespace displaytest
