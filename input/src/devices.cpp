/*
 * Keeps track of the connected game controllers and the keyboard, and turns input bindings into
 * values from 0 to 1 or pressed states. Controllers are registered by SDL instance id; poll_input
 * then copies their handles into a list and captures the keyboard pointer, key count and
 * modifiers. Single-player controller reads and key reads work from what the last poll_input
 * stored, so a newly registered controller counts there only after the next poll. One mutex guards
 * the registry and the list, while the keyboard fields are atomics.
 */
#include "tarvoinput/devices.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "input_state.hpp"
#include "tarvoinput/hooks.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/testing.hpp"

namespace tarvoinput {
namespace {

constexpr int max_controller_button = SDL_CONTROLLER_BUTTON_MAX - 1;  // 20
// Axis ids are signed and start at 1, so the limit is the axis count itself: ids 1 to 6 stand for
// SDL axes 0 to 5, and the sign picks the direction.
constexpr int max_axis_id = SDL_CONTROLLER_AXIS_MAX;                 // 6
constexpr int32_t scancode_return = SDL_SCANCODE_RETURN;             // 40
constexpr uint16_t alt_modifiers = KMOD_LALT | KMOD_RALT;            // 0x0300

struct Devices {
    std::mutex mutex;  // the controller lock
    std::unordered_map<SDL_JoystickID, ControllerState> registry;
    // Rebuilt from the registry by poll_input. Neither container owns the handles: removing an
    // entry closes nothing.
    std::vector<SDL_GameController*> open_controllers;
};

Devices& devices() {
    static Devices d;
    return d;
}

// The keyboard snapshot. Written by poll_input and read by the reads of the same console
// thread; atomics because the polling thread may differ from one read to the next.
struct Keyboard {
    std::atomic<const Uint8*> keys{nullptr};
    std::atomic<int> count{0};
    std::atomic<uint16_t> modifiers{0};
    // Tests replace SDL's state with their own.
    std::atomic<const Uint8*> override_keys{nullptr};
    std::atomic<int> override_count{0};
    std::atomic<uint16_t> override_modifiers{0};
};

Keyboard& keyboard() {
    static Keyboard k;
    return k;
}

// Yields -1 when the controller has no joystick, which register_controller treats as not
// registrable.
SDL_JoystickID instance_id_of(SDL_GameController* controller) {
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    return joystick == nullptr ? -1 : SDL_JoystickInstanceID(joystick);
}

// Deflection of one controller in one axis direction, 0..1.
float axis_value(SDL_GameController* controller, SDL_GameControllerAxis axis, bool negative) {
    // Raw values run from -32768 to 32767. The clamp drops the opposite direction: -16384 gives
    // 0.5 when negative is set and 0 otherwise.
    float v = static_cast<float>(SDL_GameControllerGetAxis(controller, axis)) / 32768.0f;
    if (negative) v = -v;
    return std::clamp(v, 0.0f, 1.0f);
}

bool key_down(int32_t scancode) {
    const Keyboard& k = keyboard();
    const Uint8* keys = k.keys.load(std::memory_order_acquire);
    // The pointer is null until the first poll. The acquire load above pairs with the release
    // store in poll_input, so the count and modifiers read here are at least as new as the
    // pointer.
    if (keys == nullptr || scancode < 0 || scancode >= k.count.load(std::memory_order_relaxed)) return false;
    if (keys[scancode] == 0) return false;
    // Alt+Return toggles the window mode; it is not the game's Return.
    if (scancode == scancode_return && (k.modifiers.load(std::memory_order_relaxed) & alt_modifiers) != 0) return false;
    return true;
}

float binding_value(int player, const InputField& binding) {
    switch (binding.input_type) {
        case InputType::Keyboard:
            return key_down(binding.input_id) ? 1.0f : 0.0f;
        case InputType::ControllerDigital:
            return get_controller_button(player, binding.input_id) ? 1.0f : 0.0f;
        case InputType::ControllerAnalog:
            return get_controller_axis(player, binding.input_id);
        case InputType::None:
            break;
    }
    return 0.0f;
}

bool binding_pressed(int player, const InputField& binding) {
    switch (binding.input_type) {
        case InputType::Keyboard:
            return key_down(binding.input_id);
        case InputType::ControllerDigital:
            return get_controller_button(player, binding.input_id);
        case InputType::ControllerAnalog:
            // An axis counts as pressed from half deflection on: a raw 16384 is exactly 0.5 and
            // passes, 16383 does not.
            return get_controller_axis(player, binding.input_id) >= 0.5f;
        case InputType::None:
            break;
    }
    return false;
}

}  // namespace

namespace detail {

// For callers that use the _locked functions, which take no lock themselves. The mutex is not
// recursive, so functions here that lock it must not be called while holding it.
std::mutex& controller_mutex() {
    return devices().mutex;
}

const std::vector<SDL_GameController*>& open_controllers_locked() {
    return devices().open_controllers;
}

// Creates the entry if the id is new. The reference survives later insertions but not the erasure
// of that id.
ControllerState& controller_state_locked(SDL_JoystickID instance_id) {
    return devices().registry[instance_id];
}

void reset_devices() {
    {
        Devices& d = devices();
        std::lock_guard lock(d.mutex);
        d.registry.clear();
        d.open_controllers.clear();
    }
    Keyboard& k = keyboard();
    k.keys.store(nullptr);
    k.count.store(0);
    k.modifiers.store(0);
    k.override_keys.store(nullptr);
    k.override_count.store(0);
    k.override_modifiers.store(0);
}

}  // namespace detail

void register_controller(SDL_GameController* controller) {
    if (controller == nullptr) return;
    const SDL_JoystickID id = instance_id_of(controller);
    if (id < 0) return;
    Devices& d = devices();
    std::lock_guard lock(d.mutex);
    // Only the handle is replaced; whatever else an existing entry for this id holds is kept.
    d.registry[id].controller = controller;
}

void unregister_controller(SDL_JoystickID instance_id) {
    Devices& d = devices();
    std::lock_guard lock(d.mutex);
    // The handle stays in open_controllers until the next poll_input.
    d.registry.erase(instance_id);
}

SDL_GameController* find_open_controller(SDL_JoystickID instance_id) {
    Devices& d = devices();
    std::lock_guard lock(d.mutex);
    auto it = d.registry.find(instance_id);
    return it == d.registry.end() ? nullptr : it->second.controller;
}

ControllerState find_controller_state(SDL_JoystickID instance_id) {
    Devices& d = devices();
    std::lock_guard lock(d.mutex);
    // Returns a copy, so the caller needs no lock afterwards. Looking up an unknown id adds an
    // entry for it.
    return d.registry[instance_id];
}

void poll_input() {
    Keyboard& k = keyboard();
    if (const Uint8* keys = k.override_keys.load(std::memory_order_acquire); keys != nullptr) {
        k.count.store(k.override_count.load(std::memory_order_relaxed), std::memory_order_relaxed);
        k.modifiers.store(k.override_modifiers.load(std::memory_order_relaxed), std::memory_order_relaxed);
        // Stored last with release, so a reader that sees this pointer also sees the count and
        // modifiers that go with it.
        k.keys.store(keys, std::memory_order_release);
    } else {
        int count = 0;
        const Uint8* sdl_keys = SDL_GetKeyboardState(&count);
        k.count.store(count, std::memory_order_relaxed);
        k.modifiers.store(static_cast<uint16_t>(SDL_GetModState()), std::memory_order_relaxed);
        k.keys.store(sdl_keys, std::memory_order_release);
    }

    Devices& d = devices();
    std::lock_guard lock(d.mutex);
    d.open_controllers.clear();
    for (const auto& [id, state] : d.registry) {
        if (state.controller != nullptr) d.open_controllers.push_back(state.controller);
    }
}

// In single-player mode a press on any open controller counts and the player number is ignored;
// otherwise only the controller assigned to that player is asked.
bool get_controller_button(int player, int button) {
    if (button < 0 || button > max_controller_button) return false;
    const auto b = static_cast<SDL_GameControllerButton>(button);
    const bool single_player = is_single_player_mode();
    Devices& d = devices();
    std::lock_guard lock(d.mutex);
    if (single_player) {
        for (SDL_GameController* c : d.open_controllers) {
            if (SDL_GameControllerGetButton(c, b) != 0) return true;
        }
        return false;
    }
    SDL_GameController* c = detail::current_player_controller_locked(player);
    return c != nullptr && SDL_GameControllerGetButton(c, b) != 0;
}

float get_controller_axis(int player, int32_t axis_id) {
    // Widened first because the absolute value of the smallest int32_t does not fit in 32 bits.
    // For example, -2 becomes 2, which is SDL axis 1 read in its negative direction.
    const int64_t a = std::llabs(static_cast<int64_t>(axis_id));
    if (a == 0 || a > max_axis_id) return 0.0f;
    const auto axis = static_cast<SDL_GameControllerAxis>(a - 1);
    const bool negative = axis_id < 0;
    const bool single_player = is_single_player_mode();
    float value = 0.0f;
    {
        Devices& d = devices();
        std::lock_guard lock(d.mutex);
        if (single_player) {
            // The strongest deflection among the controllers wins; they are not added up.
            for (SDL_GameController* c : d.open_controllers) value = std::max(value, axis_value(c, axis, negative));
        } else if (SDL_GameController* c = detail::current_player_controller_locked(player); c != nullptr) {
            value = axis_value(c, axis, negative);
        }
    }
    return std::min(value, 1.0f);
}

// Bindings add up before the clamp: axes at 0.3 and 0.4 give 0.7, while a held key plus an axis at
// 0.4 stays at 1. An empty list gives 0.
float get_input_value(int player, std::span<const InputField> bindings) {
    float sum = 0.0f;
    for (const InputField& b : bindings) sum += binding_value(player, b);
    return std::clamp(sum, 0.0f, 1.0f);
}

bool is_input_pressed(int player, std::span<const InputField> bindings) {
    for (const InputField& b : bindings) {
        if (binding_pressed(player, b)) return true;
    }
    return false;
}

StickPosition apply_joystick_deadzone(float x, float y) {
    double percent = 0.0;
    const InputHooks& hooks = input_hooks();
    if (hooks.get_general_number == nullptr || !hooks.get_general_number("joystick_deadzone", &percent)) {
        // Without a hook, or when it reports failure, there is no dead zone, even if it wrote a
        // number.
        percent = 0.0;
    }
    const float dz = static_cast<float>(percent) / 100.0f;
    auto apply = [dz](float v) {
        if (!(dz > 0.0f)) return v;  // no dead zone (also a negative or NaN setting)
        if (dz > std::fabs(v)) return 0.0f;
        // A dead zone of the whole range leaves nothing to stretch.
        if (dz >= 1.0f) return 0.0f;
        // Stretches the remaining range so output starts at 0 at the edge and still reaches 1.
        // With a 10 percent dead zone, 0.55 becomes 0.45 / 0.9 = 0.5, and -0.55 becomes -0.5.
        return v > 0.0f ? (v - dz) / (1.0f - dz) : (v + dz) / (1.0f - dz);
    };
    return {apply(x), apply(y)};
}

namespace testing {
// Takes effect at the next poll_input; passing null goes back to SDL's state. The array is not
// copied, so it must outlive its use by key reads.
void override_keyboard_state(const Uint8* keys, int count, uint16_t modifiers) {
    Keyboard& k = keyboard();
    k.override_count.store(count, std::memory_order_relaxed);
    k.override_modifiers.store(modifiers, std::memory_order_relaxed);
    k.override_keys.store(keys, std::memory_order_release);
}
}  // namespace testing

}  // namespace tarvoinput
