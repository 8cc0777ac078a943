#pragma once
// A player's console controller state: the 16-bit button mask and the analog stick, read from
// the player's controller profile and keyboard profile (both shared single-player profiles in
// single-player mode). Runs on the console thread that reads the controllers, after poll_input.

#include <cstdint>

namespace tarvoinput {

// Writes the button mask and the stick (each coordinate in -1..1, x to the right, y upwards);
// a neutral controller while a UI context takes input. Null outputs are skipped. Always true.
bool get_n64_input(int player, uint16_t* buttons, float* stick_x, float* stick_y);

// Sets in `mask` the bit of every console-button input pressed in the profile for the player;
// a negative profile index, or one naming no profile, sets nothing.
void read_profile_buttons(uint16_t& mask, int player, int profile);

}  // namespace tarvoinput
