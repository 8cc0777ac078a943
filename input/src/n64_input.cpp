/*
 * Builds the console controller state of one player, a button mask and a stick position, from the
 * bindings of a controller profile and a keyboard profile. get_n64_input chooses the two profiles,
 * copies their bindings, and only then queries the devices, so the profile lock is not held during
 * those reads. Both devices count at once: their buttons are combined and their stick values
 * added.
 */
#include "tarvoinput/n64_input.hpp"

#include <algorithm>
#include <array>

#include "input_state.hpp"
#include "tarvoinput/devices.hpp"
#include "tarvoinput/events.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"

namespace tarvoinput {
namespace {

struct ButtonBit {
    GameInput input;
    uint16_t mask;
};

// The console buttons of the game inputs; the menu inputs have none. Bits 6 and 7 stay clear.
constexpr std::array<ButtonBit, 14> button_bits = {{
    {GameInput::A, 0x8000},
    {GameInput::B, 0x4000},
    {GameInput::Z, 0x2000},
    {GameInput::START, 0x1000},
    {GameInput::DPAD_UP, 0x0800},
    {GameInput::DPAD_DOWN, 0x0400},
    {GameInput::DPAD_LEFT, 0x0200},
    {GameInput::DPAD_RIGHT, 0x0100},
    {GameInput::L, 0x0020},
    {GameInput::R, 0x0010},
    {GameInput::C_UP, 0x0008},
    {GameInput::C_DOWN, 0x0004},
    {GameInput::C_LEFT, 0x0002},
    {GameInput::C_RIGHT, 0x0001},
}};

const std::array<InputField, slots_per_input>& slots(const ProfileBindings& b, GameInput input) {
    return b[static_cast<uint32_t>(input)];
}

// Only sets bits and clears none, so successive calls combine devices; the first caller must
// supply the starting mask.
void read_buttons(uint16_t& mask, int player, const ProfileBindings& bindings) {
    for (const ButtonBit& bit : button_bits) {
        if (is_input_pressed(player, slots(bindings, bit.input))) mask |= bit.mask;
    }
}

float value(int player, const ProfileBindings& bindings, GameInput input) {
    return get_input_value(player, slots(bindings, input));
}

// Bindings of a profile, or nothing for a negative index or one that names no profile.
bool load(int profile, ProfileBindings& out) {
    return profile >= 0 && detail::copy_profile_bindings(profile, out);
}

}  // namespace

// Adds to the mask it is given, and leaves it unchanged when the index names no profile.
void read_profile_buttons(uint16_t& mask, int player, int profile) {
    ProfileBindings bindings;
    if (load(profile, bindings)) read_buttons(mask, player, bindings);
}

bool get_n64_input(int player, uint16_t* buttons, float* stick_x, float* stick_y) {
    uint16_t mask = 0;
    float x = 0.0f;
    float y = 0.0f;
    // The game sees a neutral controller while the menus are open, and for a player that
    // cannot have profiles.
    if (!is_ui_capturing_input() && (is_single_player_mode() || (player >= 0 && player < max_players))) {
        // A profile that stays at -1 is skipped by load and contributes nothing.
        int controller_profile = -1;
        int keyboard_profile = -1;
        if (is_single_player_mode()) {
            controller_profile = get_sp_controller_profile_index();
            keyboard_profile = get_sp_keyboard_profile_index();
        } else {
            controller_profile = get_player_profile_index(player, InputDevice::Controller);
            keyboard_profile = get_player_profile_index(player, InputDevice::Keyboard);
        }
        ProfileBindings controller;
        ProfileBindings keyboard;
        const bool has_controller = load(controller_profile, controller);
        const bool has_keyboard = load(keyboard_profile, keyboard);

        if (has_controller) read_buttons(mask, player, controller);
        if (has_keyboard) read_buttons(mask, player, keyboard);

        if (has_controller) {
            // Opposite directions cancel: 0.75 right and 0.25 left give 0.5, and both held fully
            // give 0.
            x = value(player, controller, GameInput::X_AXIS_POS) - value(player, controller, GameInput::X_AXIS_NEG);
            y = value(player, controller, GameInput::Y_AXIS_POS) - value(player, controller, GameInput::Y_AXIS_NEG);
        }
        // Runs before the keyboard is added, so the dead zone sees the controller's position
        // alone.
        const StickPosition stick = apply_joystick_deadzone(x, y);
        x = stick.x;
        y = stick.y;
        // Keyboard directions are full deflections: no dead zone.
        if (has_keyboard) {
            x += value(player, keyboard, GameInput::X_AXIS_POS) - value(player, keyboard, GameInput::X_AXIS_NEG);
            y += value(player, keyboard, GameInput::Y_AXIS_POS) - value(player, keyboard, GameInput::Y_AXIS_NEG);
        }
        // The sum of two devices can leave the range: 0.6 from the stick plus 1.0 from a key is
        // cut to 1.0. Each axis is limited separately, so a diagonal may reach 1.0 on both.
        x = std::clamp(x, -1.0f, 1.0f);
        y = std::clamp(y, -1.0f, 1.0f);
    }
    // Callers may pass null for an output they don't need. The result is true for a neutral state
    // as well.
    if (buttons != nullptr) *buttons = mask;
    if (stick_x != nullptr) *stick_x = x;
    if (stick_y != nullptr) *stick_y = y;
    return true;
}

}  // namespace tarvoinput
