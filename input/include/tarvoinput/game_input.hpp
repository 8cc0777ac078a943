#pragma once
// The game's 24 inputs, the binding record and the prompt-font text of a binding.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvoinput {

// The 24 game inputs in their fixed order. The enumerator name is the key under which the
// controls file stores an input's bindings. COUNT (24) also stands for "no input".
enum class GameInput : uint32_t {
    Y_AXIS_POS = 0,
    Y_AXIS_NEG,
    X_AXIS_NEG,
    X_AXIS_POS,
    A,
    B,
    Z,
    L,
    R,
    START,
    C_UP,
    C_DOWN,
    C_LEFT,
    C_RIGHT,
    DPAD_UP,
    DPAD_DOWN,
    DPAD_LEFT,
    DPAD_RIGHT,
    TOGGLE_MENU,
    ACCEPT_MENU,
    BACK_MENU,
    APPLY_MENU,
    TAB_LEFT_MENU,
    TAB_RIGHT_MENU,
    COUNT,
};

inline constexpr uint32_t num_game_inputs = static_cast<uint32_t>(GameInput::COUNT);

// Kind of source of one binding. Value 2 is never produced; it reads as not pressed.
enum class InputType : int32_t {
    None = 0,
    Keyboard = 1,           // input_id: SDL scancode
    ControllerDigital = 3,  // input_id: SDL game-controller button 0..20
    ControllerAnalog = 4,   // input_id: +(axis + 1) positive direction, -(axis + 1) negative
};

// One binding: a plain value. Both fields 0 is the empty binding.
struct InputField {
    InputType input_type = InputType::None;
    int32_t input_id = 0;

    // The binding's text in the prompt font (UTF-8); "" for the empty binding,
    // "UNKNOWN" for a key, button, axis or kind without a glyph.
    std::string to_string() const;

    bool operator==(const InputField&) const = default;
};

// Display name, description and enumerator name of a game input. An input of 24 or more
// throws std::out_of_range.
const std::string& get_input_name_entry(GameInput input);
const std::string& get_input_text_entry(GameInput input);
const std::string& get_input_enum_name(GameInput input);

// The game input whose enumerator name is `name`, or GameInput::COUNT when none is.
GameInput find_input_by_enum_name(std::string_view name);

bool is_menu_input(GameInput input);       // TOGGLE_MENU .. TAB_RIGHT_MENU
bool is_input_clearable(GameInput input);  // false for TOGGLE_MENU and ACCEPT_MENU
bool is_input_hidden(GameInput input);     // the hidden set is empty

}  // namespace tarvoinput
