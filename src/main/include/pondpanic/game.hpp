#pragma once
// The one game this program runs: its game entry, the registration of its code, its own
// option "skip_newscast", its default bindings and the configuration set-up.

#include <cstdint>
#include <vector>

#include "tarvo/registry.hpp"

namespace tarvo::config {
class Config;
}

namespace pondpanic {

inline constexpr const char* game_id = "mdpp.n64.us.1.0";
inline constexpr const char* short_game_id = "mdpp";
inline constexpr const char* game_display_name = "Marlow Drake: Pond Panic";
// The name in the cartridge header (20 bytes at 0x20) of an image of the game.
inline constexpr const char* rom_internal_name = "Marlow Drake Pond Pa";

// The game table: exactly one entry.
const std::vector<tarvo::GameEntry>& game_entries();

// Registers the game's code sections, overlays, patch code and exports (empty base-event and
// manual-patch lists).
void register_game_code();

// Start button of player 0, from every read: a press (clear -> set) requests a skip.
void note_start_button(std::uint16_t buttons);
bool skip_requested_for_tests();

// Default bindings, the data folder, the configuration tabs (the general one with
// "skip_newscast") and the first load of every configuration.
void set_default_bindings();
void set_up_configuration();
// Adds "skip_newscast" to a configuration.
void add_skip_newscast_option(tarvo::config::Config& general);

// Tests only.
void reset_game_state_for_tests();

}  // namespace pondpanic
