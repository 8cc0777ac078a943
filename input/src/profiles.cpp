/*
 * Keeps the binding profiles, the profile each player uses per device, and the capture of a new
 * binding. All of it sits in the one InputState behind state(): a public function that touches it
 * takes the mutex once and hands the state to the _locked helpers, which must not lock again
 * because the mutex is not recursive. A profile is known by its index, which stays valid because
 * profiles are only appended until a test reset. A capture runs from start_scanning_input to
 * finish or cancel, which raise a flag that stays until it is cleared. Player assignment has its
 * own lock and is queried without holding this one.
 */
#include <stdexcept>

#include "input_state.hpp"
#include "tarvoinput/default_bindings.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/testing.hpp"

namespace tarvoinput {
namespace detail {

InputState& state() {
    // Constructed on first use, which the language makes thread-safe, so no initialisation order
    // has to be arranged.
    static InputState s;
    return s;
}

// The reference may be used only while the caller still holds the mutex.
InputProfile& profile_locked(InputState& s, int profile) {
    if (profile < 0 || static_cast<size_t>(profile) >= s.profiles.size()) {
        throw std::out_of_range("input profile index " + std::to_string(profile) + " names no profile");
    }
    return s.profiles[static_cast<size_t>(profile)];
}

int find_profile_locked(const InputState& s, const std::string& key) {
    auto it = s.key_index.find(key);
    return it == s.key_index.end() ? -1 : it->second;
}

// Finds or creates by key. An existing profile is returned as it is, and the name, device and
// custom arguments are then ignored. A new one takes the old size as its index, so the third
// profile gets 2; its bindings are not filled here.
int add_profile_locked(InputState& s, const std::string& key, const std::string& name, InputDevice device,
                       bool custom) {
    if (int existing = find_profile_locked(s, key); existing >= 0) return existing;
    const int index = static_cast<int>(s.profiles.size());
    InputProfile& p = s.profiles.emplace_back();
    p.key = key;
    p.name = name;
    p.device = device;
    p.custom = custom;
    s.key_index.emplace(key, index);
    // The custom lists hold indices per device; a custom profile for neither device is stored but
    // listed nowhere.
    if (custom) {
        if (device == InputDevice::Keyboard) {
            s.custom_keyboard.push_back(index);
        } else if (device == InputDevice::Controller) {
            s.custom_controller.push_back(index);
        }
    }
    return index;
}

namespace {
// Writes both slots whatever the number of defaults: with one default, slot 1 is emptied so that
// no old binding survives, and defaults past the second are dropped.
void reset_input_locked(InputProfile& p, InputDevice device, GameInput input) {
    const std::vector<InputField>& defaults = get_default_mapping(device, input);
    auto& slots = p.bindings.at(static_cast<uint32_t>(input));
    slots[0] = defaults.size() > 0 ? defaults[0] : InputField{};
    slots[1] = defaults.size() > 1 ? defaults[1] : InputField{};
}

PlayerProfiles& player_locked(InputState& s, int player) {
    if (player < 0 || player >= max_players) {
        throw std::out_of_range("player index " + std::to_string(player) + " is outside 0..127");
    }
    return s.players[static_cast<size_t>(player)];
}

// Clears the target and raises just_ended, even if no capture was running.
void end_capture_locked(InputState& s) {
    s.capture.running = false;
    s.capture.player = -1;
    s.capture.input = GameInput::COUNT;
    s.capture.slot = -1;
    s.capture.device = InputDevice::None;
    s.capture.just_ended = true;
}

void check_input(GameInput input) {
    // The unsigned cast turns a negative value into a large one, so one comparison covers both
    // ends.
    if (static_cast<uint32_t>(input) >= num_game_inputs) {
        throw std::out_of_range("game input " + std::to_string(static_cast<uint32_t>(input)) +
                                " is outside 0..23");
    }
}
}  // namespace

// The device argument picks the defaults; it is not compared with the device stored in the
// profile.
void fill_defaults_locked(InputState& s, int profile, InputDevice device) {
    InputProfile& p = profile_locked(s, profile);
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        reset_input_locked(p, device, static_cast<GameInput>(i));
    }
}

// Reports a bad index by its result where profile_locked would throw, which suits input reads that
// may have no profile. The copy lets the caller go on without the lock.
bool copy_profile_bindings(int profile, ProfileBindings& out) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    if (profile < 0 || static_cast<size_t>(profile) >= s.profiles.size()) return false;
    out = s.profiles[static_cast<size_t>(profile)].bindings;
    return true;
}

}  // namespace detail

using detail::InputState;
using detail::state;

// An unknown profile or input throws, but a bad slot just reads as an empty binding.
InputField get_input_binding(int profile, GameInput input, int slot) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    auto& slots = detail::profile_locked(s, profile).bindings.at(static_cast<uint32_t>(input));
    if (slot < 0 || slot >= slots_per_input) return InputField{};
    return slots[static_cast<size_t>(slot)];
}

void set_input_binding(int profile, GameInput input, int slot, InputField binding) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    auto& slots = detail::profile_locked(s, profile).bindings.at(static_cast<uint32_t>(input));
    // A bad slot is ignored without an error, though only after the profile and input have been
    // checked.
    if (slot < 0 || slot >= slots_per_input) return;
    slots[static_cast<size_t>(slot)] = binding;
}

void clear_input_binding(int profile, GameInput input) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    auto& slots = detail::profile_locked(s, profile).bindings.at(static_cast<uint32_t>(input));
    slots[0] = InputField{};
    slots[1] = InputField{};
}

void reset_input_binding(int profile, InputDevice device, GameInput input) {
    // The fetch freezes the defaults even when the input turns out to be out of range.
    (void)get_default_mapping(device, input);
    // Comes before the profile lookup, so when both are out of range the exception names the
    // input.
    detail::check_input(input);
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    detail::reset_input_locked(detail::profile_locked(s, profile), device, input);
}

// Restores the device's defaults, except that the keyboard profile of a currently assigned player
// is emptied. For other devices the count is 0 and the loop below does not run.
void reset_profile_bindings(int profile, InputDevice device) {
    // Taken before the profile lock: the assignment has a lock of its own.
    const uint64_t assigned = device == InputDevice::Keyboard ? get_num_assigned_players() : 0;
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    InputProfile& p = detail::profile_locked(s, profile);
    // With two players assigned, the keys ending in 0 and 1 are looked up. A key without a profile
    // gives -1, which can't match because profile_locked has already rejected negative indices.
    for (uint64_t k = 0; k < assigned && k < static_cast<uint64_t>(max_players); ++k) {
        if (detail::find_profile_locked(s, make_mp_keyboard_profile_key(static_cast<int>(k))) == profile) {
            // A player's own keyboard profile has no defaults.
            p.bindings = ProfileBindings{};
            return;
        }
    }
    detail::fill_defaults_locked(s, profile, device);
}

ProfileBindings get_profile_bindings(int profile) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return detail::profile_locked(s, profile).bindings;
}

int add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return detail::add_profile_locked(s, key, name, device, custom);
}

int find_input_profile(const std::string& key) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return detail::find_profile_locked(s, key);
}

std::string get_input_profile_name(int profile) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return detail::profile_locked(s, profile).name;
}

InputProfile get_input_profile(int profile) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return detail::profile_locked(s, profile);
}

int get_num_input_profiles() {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.profiles.size());
}

// Returns a copy of the list, empty for a device that is neither controller nor keyboard.
std::vector<int> get_custom_profiles(InputDevice device) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    if (device == InputDevice::Controller) return s.custom_controller;
    if (device == InputDevice::Keyboard) return s.custom_keyboard;
    return {};
}

// Gives -1 until set_sp_profile_indices has stored an index.
int get_sp_keyboard_profile_index() {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return s.sp_keyboard;
}

int get_sp_controller_profile_index() {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return s.sp_controller;
}

// The indices are stored unchecked; copy_profile_bindings turns down one that names no profile
// when it is used.
void set_sp_profile_indices(int keyboard_profile, int controller_profile) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    s.sp_keyboard = keyboard_profile;
    s.sp_controller = controller_profile;
}

// Throws for a player out of range but stores the profile index unchecked. Another device changes
// nothing.
void set_player_profile_index(int player, int profile, InputDevice device) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    detail::PlayerProfiles& p = detail::player_locked(s, player);
    if (device == InputDevice::Controller) {
        p.controller = profile;
    } else if (device == InputDevice::Keyboard) {
        p.keyboard = profile;
    }
}

// A player whose profile was never set gets 0, the index of the first profile added, and not -1.
// The -1 is for a device that is neither kind.
int get_player_profile_index(int player, InputDevice device) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    const detail::PlayerProfiles& p = detail::player_locked(s, player);
    if (device == InputDevice::Controller) return p.controller;
    if (device == InputDevice::Keyboard) return p.keyboard;
    return -1;
}

// The key counts players from 0 and the display name from 1: player 0 has "keyboard_mp_player_0"
// and "Keyboard (Player 1)". Lookups rebuild the key, so changing its form would lose the link to
// profiles stored under the old one.
std::string make_mp_keyboard_profile_key(int player) {
    return "keyboard_mp_player_" + std::to_string(player);
}

std::string make_mp_keyboard_profile_name(int player) {
    return "Keyboard (Player " + std::to_string(player + 1) + ")";
}

// Only looks, and gives -1 when the player has no such profile yet.
int find_player_keyboard_profile(int player) {
    return find_input_profile(make_mp_keyboard_profile_key(player));
}

// Search and insertion happen under one hold of the lock, so two threads can't both create the
// profile. A new one is not given defaults here.
int get_or_create_mp_keyboard_profile(int player) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return detail::add_profile_locked(s, make_mp_keyboard_profile_key(player), make_mp_keyboard_profile_name(player),
                                      InputDevice::Keyboard, false);
}

bool can_player_switch_device(int /*player*/) {
    return false;
}

// Starting during a running capture replaces its target without reporting an end. The target is
// not checked until finish_scanning_input.
void start_scanning_input(int player, GameInput input, int slot, InputDevice device) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    s.capture.running = true;
    s.capture.just_ended = false;
    s.capture.player = player;
    s.capture.input = input;
    s.capture.slot = slot;
    s.capture.device = device;
}

void cancel_scanning_input() {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    detail::end_capture_locked(s);
}

// Stores the binding in the profile the player uses at this moment, not the one in use when the
// capture began. For a keyboard capture in slot 0 by a player whose keyboard profile is 3, it
// lands in slot 0 of that input in profile 3.
void finish_scanning_input(InputField binding) {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    const detail::CaptureState c = s.capture;
    // A capture whose target names no player, profile, input or slot stores nothing.
    if (c.running && c.player >= 0 && c.player < max_players && c.slot >= 0 && c.slot < slots_per_input &&
        static_cast<uint32_t>(c.input) < num_game_inputs) {
        const detail::PlayerProfiles& p = s.players[static_cast<size_t>(c.player)];
        const int profile = c.device == InputDevice::Controller ? p.controller
                            : c.device == InputDevice::Keyboard ? p.keyboard
                                                                : -1;
        // Needed because set_player_profile_index accepts any number.
        if (profile >= 0 && static_cast<size_t>(profile) < s.profiles.size()) {
            s.profiles[static_cast<size_t>(profile)].bindings[static_cast<uint32_t>(c.input)]
                                                             [static_cast<size_t>(c.slot)] = binding;
        }
    }
    // Runs even when nothing was stored, so a bad target can't leave the capture running.
    detail::end_capture_locked(s);
}

bool is_scanning_input() {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return s.capture.running;
}

// None when no capture is running, since ending one resets the device.
InputDevice get_scanning_device() {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return s.capture.device;
}

GameInput get_scanning_input() {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return s.capture.input;
}

// Tells whether a joystick may supply the binding being captured: any controller in single-player
// mode, otherwise only the one assigned to the capturing player. Without a controller capture the
// answer is false.
bool scanned_controller_matches(int32_t joystick_instance_id) {
    int player = -1;
    {
        InputState& s = state();
        std::lock_guard lock(s.mutex);
        if (s.capture.device != InputDevice::Controller) return false;
        // Copied so that the mutex is released before the assignment calls below take their own
        // lock.
        player = s.capture.player;
    }
    if (is_single_player_mode()) return true;
    // Reads the confirmed assignment, not the pending one. The sign test must come first, as the
    // cast would turn -1 into a huge number.
    if (player < 0 || !is_player_assigned(static_cast<uint32_t>(player), false)) return false;
    SDL_GameController* controller = get_player_assignment(player, false).controller;
    if (controller == nullptr) return false;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    return joystick != nullptr && SDL_JoystickInstanceID(joystick) == joystick_instance_id;
}

// Reading leaves the flag up; clear_scanning_just_ended or a new capture lowers it.
bool did_scanning_just_end() {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    return s.capture.just_ended;
}

void clear_scanning_just_ended() {
    InputState& s = state();
    std::lock_guard lock(s.mutex);
    s.capture.just_ended = false;
}

namespace testing {
// Indices obtained earlier are void afterwards, because numbering starts again at 0. The inner
// scope releases the mutex before the other resets, so it is not held while they take locks of
// their own.
void reset_input_state() {
    {
        InputState& s = state();
        std::lock_guard lock(s.mutex);
        s.profiles.clear();
        s.key_index.clear();
        s.custom_controller.clear();
        s.custom_keyboard.clear();
        s.sp_keyboard = -1;
        s.sp_controller = -1;
        s.players = {};
        s.capture = detail::CaptureState{};
        s.known_controllers.clear();
        s.known_index.clear();
        s.remembered_controllers.clear();
    }
    detail::reset_default_mappings();
    detail::reset_player_assignment();
    detail::reset_devices();
    detail::reset_events();
    detail::reset_rumble();
}
}  // namespace testing

}  // namespace tarvoinput
