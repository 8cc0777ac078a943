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
};

InputState& state();

// Helpers that expect the caller to hold state().mutex.
InputProfile& profile_locked(InputState& s, int profile);  // throws std::out_of_range
int add_profile_locked(InputState& s, const std::string& key, const std::string& name, InputDevice device,
                       bool custom);
int find_profile_locked(const InputState& s, const std::string& key);
// Both slots of every input from the device's defaults (empty where there is none).
void fill_defaults_locked(InputState& s, int profile, InputDevice device);

void reset_default_mappings();
void reset_player_assignment();

}  // namespace tarvoinput::detail
