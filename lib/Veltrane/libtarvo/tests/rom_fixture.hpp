/*
 * Builds images in memory, reorders their bytes and makes the registry entry that accepts them.
 * make_rom depends on its arguments alone, so a test can build an image twice and match the hash
 * that make_entry took from the first. The swaps work on a copy and undo themselves when applied
 * again.
 */
#pragma once
// Synthetic cartridge images for tests: big-endian, with the byte-order mark, an internal name
// at 0x20 and bytes that differ from offset to offset, long enough to boot.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tarvo/registry.hpp"

namespace tarvo::testing {

inline std::vector<std::uint8_t> make_rom(const std::string& internal_name, std::size_t size = rom_minimum_size + 0x100,
                                          std::uint8_t salt = 0) {
    std::vector<std::uint8_t> rom(size);
    // The i >> 8 term keeps the pattern from repeating every 256 bytes: with salt 0, offset 0x40
    // holds 0xC0 and offset 0x140 holds 0xC1.
    for (std::size_t i = 0; i < size; ++i) rom[i] = static_cast<std::uint8_t>((i * 31 + (i >> 8) + salt) & 0xFF);
    const std::uint8_t mark[4] = {0x80, 0x37, 0x12, 0x40};
    for (int i = 0; i < 4; ++i) rom[i] = mark[i];
    // Needs a size of at least 0x34. Longer names are cut at 20 bytes, shorter ones padded with
    // spaces.
    for (std::size_t i = 0; i < 20; ++i) rom[0x20 + i] = i < internal_name.size() ? internal_name[i] : ' ';
    return rom;
}

inline std::vector<std::uint8_t> pair_swapped(std::vector<std::uint8_t> rom) {
    // An odd last byte has no partner and stays in place.
    for (std::size_t i = 0; i + 1 < rom.size(); i += 2) std::swap(rom[i], rom[i + 1]);
    return rom;
}

inline std::vector<std::uint8_t> word_swapped(std::vector<std::uint8_t> rom) {
    for (std::size_t i = 0; i + 3 < rom.size(); i += 4) {
        std::swap(rom[i], rom[i + 3]);
        std::swap(rom[i + 1], rom[i + 2]);
    }
    return rom;
}

inline GameEntry make_entry(const std::string& game_id, const std::vector<std::uint8_t>& rom,
                            const std::string& internal_name = "MARLOW DRAKE") {
    GameEntry e;
    e.rom_hash = rom_hash_of(rom);
    e.internal_name = internal_name;
    e.display_name = "Marlow Drake: Pond Panic";
    e.game_id = game_id;
    e.mod_game_id = "";
    e.entrypoint_address = 0xFFFFFFFF80000400ull;
    return e;
}

}  // namespace tarvo::testing
