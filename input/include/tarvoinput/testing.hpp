#pragma once
// For tests only.

#include <cstdint>

#include <SDL.h>

namespace tarvoinput::testing {

// Puts every process-wide table of the input system back to its start state (no profiles,
// players at 0, no capture, no known or remembered controllers, built-in defaults not yet used,
// single-player mode off, empty assignment tables, empty controller registry, no keyboard
// snapshot, event and rumble state cleared, no hooks).
void reset_input_state();

// From the next poll on, the keyboard snapshot is this array (indexed by scancode) and these
// modifiers instead of SDL's; a null array goes back to SDL's. SDL offers no way to press a key
// without a real window, hence this.
void override_keyboard_state(const Uint8* keys, int count, uint16_t modifiers);

// The multiplayer player count (4 by default; clamped to 1..128) until the next reset.
void set_player_count(int count);

// Rumble level of a player (0..1) after the last update.
float rumble_level(int player);

}  // namespace tarvoinput::testing
