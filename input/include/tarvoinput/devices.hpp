#pragma once
// The open SDL game controllers, the per-poll snapshot of the keyboard and the controllers, and
// the elementary reads of a controller read: is a key or button down, how far is a stick
// direction deflected, what does a list of bindings amount to.
//
// The registry and the snapshot of open controllers are guarded by the controller lock. The
// keyboard snapshot is taken and read by the console thread that performs a controller read.

#include <cstdint>
#include <span>

#include <SDL.h>

#include "tarvoinput/game_input.hpp"

namespace tarvoinput {

struct ControllerState {
    SDL_GameController* controller = nullptr;  // null until registered
    bool rumble_unsupported = false;           // a rumble request failed once: send no more
};

// ---- Registry (main thread, from the event handler) ----
// Finds or creates the state of the handle's joystick instance id and stores the handle in it;
// a null handle, or one without a joystick, is ignored.
void register_controller(SDL_GameController* controller);
void unregister_controller(SDL_JoystickID instance_id);
// Null when the id is not registered (nothing is created).
SDL_GameController* find_open_controller(SDL_JoystickID instance_id);
// A copy of the id's state, created (no handle, rumble supported) when missing.
ControllerState find_controller_state(SDL_JoystickID instance_id);

// ---- Poll (the runtime's input-poll callback, on the console thread that starts a read) ----
// Takes SDL's keyboard and modifier state and the list of open controllers for the reads.
void poll_input();

// ---- Reads (console thread, after poll_input) ----
// In single-player mode every open controller counts; otherwise the player's controller in the
// current assignment table. Buttons above 20 read as released.
bool get_controller_button(int player, int button);
// Deflection 0..1 in one direction of an axis: id = +(axis + 1) or -(axis + 1), axes 0..5.
// The largest of the open controllers in single-player mode. Ids 0 and beyond +-6 read 0.
float get_controller_axis(int player, int32_t axis_id);
// Sum of the bindings' values, clamped to 0..1 (an empty list gives 0).
float get_input_value(int player, std::span<const InputField> bindings);
// Whether any binding is pressed: a key or button held, an axis direction at least half-way.
bool is_input_pressed(int player, std::span<const InputField> bindings);

struct StickPosition {
    float x = 0.0f;
    float y = 0.0f;
};
// Per-axis dead zone from the general option "joystick_deadzone" (a percentage; 0 when the
// settings do not define it): |v| below it reads 0, the rest is stretched back to 0..1.
StickPosition apply_joystick_deadzone(float x, float y);

}  // namespace tarvoinput
