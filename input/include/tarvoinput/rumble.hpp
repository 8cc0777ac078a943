#pragma once
// Rumble: the game's on/off requests per player become a smoothly ramped vibration level, sent
// to the SDL controllers once per video retrace.

namespace tarvoinput {

// Stores the game's request for a player (console thread). Players outside 0..127 are ignored.
void set_rumble(int player, bool on);

// The per-retrace callback (retrace thread): ramps each served player's level towards its
// request (+0.17 a retrace up, x0.92 - 0.01 down), shapes it with a smoothstep, scales it by the
// general option "rumble_strength" (a percentage of 0xFFFF) and sends it to the player's
// controllers, or to every open controller in single-player mode. Does nothing while the
// settings do not define "rumble_strength".
void update_rumble();

}  // namespace tarvoinput
