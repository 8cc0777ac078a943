#pragma once
// Input profiles (named sets of bindings per device class), the per-player profile indices and
// the capture of a new binding. All tables are process-wide and guarded by one lock, so the
// main thread may add profiles while the UI thread edits them and a console thread reads them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvoinput/game_input.hpp"

namespace tarvoinput {

// Device class of a profile. None (2) is only an answer: "no device" for a player or capture.
enum class InputDevice : int32_t {
    Controller = 0,
    Keyboard = 1,
    None = 2,
};

inline constexpr int max_players = 128;
inline constexpr int slots_per_input = 2;

using ProfileBindings = std::array<std::array<InputField, slots_per_input>, num_game_inputs>;

struct InputProfile {
    std::string key;   // unique; the profile's key in the controls file
    std::string name;  // shown by the menus
    InputDevice device = InputDevice::Controller;
    ProfileBindings bindings{};  // per game input: slot 0, slot 1
    bool custom = false;         // a user profile listed for its device class
};

// --- Bindings. A profile index that names no profile throws std::out_of_range, as does a game
// input of 24 or more. Bindings are returned by value: another thread may change a slot at any
// time, so no reference into the table is handed out.
InputField get_input_binding(int profile, GameInput input, int slot);  // slot >= 2: empty binding
void set_input_binding(int profile, GameInput input, int slot, InputField binding);  // slot >= 2 ignored
void clear_input_binding(int profile, GameInput input);
void reset_input_binding(int profile, InputDevice device, GameInput input);
void reset_profile_bindings(int profile, InputDevice device);
// All 48 slots of a profile, copied under one lock (for the controller read).
ProfileBindings get_profile_bindings(int profile);

// --- Profiles.
int add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom);
int find_input_profile(const std::string& key);  // -1 when no profile has the key
std::string get_input_profile_name(int profile);
InputProfile get_input_profile(int profile);  // a copy
int get_num_input_profiles();
std::vector<int> get_custom_profiles(InputDevice device);
int get_sp_keyboard_profile_index();
int get_sp_controller_profile_index();
// Records the two built-in single-player profiles (the controls file creates them).
void set_sp_profile_indices(int keyboard_profile, int controller_profile);

// --- Players (0..127; another index throws std::out_of_range).
void set_player_profile_index(int player, int profile, InputDevice device);  // other devices ignored
int get_player_profile_index(int player, InputDevice device);              // -1 for other devices
int find_player_keyboard_profile(int player);
int get_or_create_mp_keyboard_profile(int player);
bool can_player_switch_device(int player);  // always false
std::string make_mp_keyboard_profile_key(int player);   // "keyboard_mp_player_<n>"
std::string make_mp_keyboard_profile_name(int player);  // "Keyboard (Player <n+1>)"

// --- Binding capture.
void start_scanning_input(int player, GameInput input, int slot, InputDevice device);
void cancel_scanning_input();
void finish_scanning_input(InputField binding);
bool is_scanning_input();
InputDevice get_scanning_device();  // None when no capture runs
GameInput get_scanning_input();     // COUNT when no capture runs
bool scanned_controller_matches(int32_t joystick_instance_id);
bool did_scanning_just_end();
void clear_scanning_just_ended();

}  // namespace tarvoinput
