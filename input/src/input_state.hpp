#pragma once
// Process-wide tables of profiles, players, binding capture and known controllers, all behind
// one lock. Profiles live in a deque so that adding one never moves the others.

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvoinput/controller_identity.hpp"
#include "tarvoinput/devices.hpp"
#include "tarvoinput/profiles.hpp"

namespace tarvoinput::detail {

struct PlayerProfiles {
    int32_t controller = 0;
    int32_t keyboard = 0;
};

struct CaptureState {
    bool running = false;
    int player = -1;
    GameInput input = GameInput::COUNT;
    int slot = -1;
    InputDevice device = InputDevice::None;
    bool just_ended = false;
};

struct InputState {
    std::mutex mutex;
    std::deque<InputProfile> profiles;
    std::unordered_map<std::string, int> key_index;
    std::vector<int> custom_controller;
    std::vector<int> custom_keyboard;
    int sp_keyboard = -1;
    int sp_controller = -1;
    std::array<PlayerProfiles, max_players> players{};
    CaptureState capture;
    std::deque<KnownController> known_controllers;
    std::unordered_map<uint64_t, int> known_index;
    // Controllers first connected during single-player mode, by identity key: they get their
    // profiles when that mode is left.
    std::unordered_map<uint64_t, ControllerIdentity> remembered_controllers;
};

InputState& state();

// Helpers that expect the caller to hold state().mutex.
InputProfile& profile_locked(InputState& s, int profile);  // throws std::out_of_range
int add_profile_locked(InputState& s, const std::string& key, const std::string& name, InputDevice device,
                       bool custom);
int find_profile_locked(const InputState& s, const std::string& key);
// Both slots of every input from the device's defaults (empty where there is none).
void fill_defaults_locked(InputState& s, int profile, InputDevice device);

// A copy of a profile's bindings; false (and `out` unchanged) when the index names no profile.
bool copy_profile_bindings(int profile, ProfileBindings& out);

// The controller lock: guards the controller registry and the list of open controllers, and is
// held whenever the current assignment table is written. Lock order: assignment lock, then
// controller lock; never the other way round.
std::mutex& controller_mutex();
// Open controllers as of the last poll, in registry order. Caller holds controller_mutex().
const std::vector<SDL_GameController*>& open_controllers_locked();
// Find-or-create of a controller's state. Caller holds controller_mutex().
ControllerState& controller_state_locked(SDL_JoystickID instance_id);
// The controller of a player in the current assignment table; null when the player is not
// assigned or plays on the keyboard. Caller holds controller_mutex().
SDL_GameController* current_player_controller_locked(int player);

void reset_default_mappings();
void reset_player_assignment();
void reset_devices();
void reset_events();
void reset_rumble();

}  // namespace tarvoinput::detail
