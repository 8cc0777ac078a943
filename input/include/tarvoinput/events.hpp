#pragma once
// The input side of the main thread's SDL event pump: quit and window close, the window-mode
// keys, binding capture, controller hot-plug with its profile bookkeeping, dropped files and
// player assignment; every other event goes on to the UI thread. Main thread only, except
// assign_remembered_controller_profiles (see there).

#include <cstdint>

#include <SDL.h>

#include "tarvoinput/controller_identity.hpp"

namespace tarvoinput {

// Drains SDL's event queue through handle_sdl_event (no more once a quit was handled), keeps
// SDL's relative mouse mode and cursor up to date, ends the capture-just-ended window and asks
// the mod menu to refresh once the game has started. Once per main-loop turn.
void poll_sdl_events();

// Handles one event; true means quit (only SDL_QUIT can give it).
bool handle_sdl_event(const SDL_Event& event);

// Hands the event to the UI thread unless player assignment or binding capture holds the input
// or a capture has just ended.
void queue_ui_event(const SDL_Event& event);

// Player assignment waits for its first device, or a binding capture runs.
bool is_input_captured();
// A UI context that takes input is shown: the game then reads a neutral controller.
bool is_ui_capturing_input();
// Return (scancode 40) with either Alt key held.
bool is_alt_enter(SDL_Scancode scancode, uint16_t modifiers);

// Gives profiles to the controllers first connected during single-player mode and forgets
// them. Called when single-player mode is left (from whichever thread does so).
void assign_remembered_controller_profiles();
// The profile of a controller identity: found by its key, else created ("Controller") with the
// controller defaults.
int get_or_create_controller_profile(const ControllerIdentity& identity);

}  // namespace tarvoinput
