#pragma once
// Default bindings per device kind. Open for replacement during start-up, frozen from the
// first read on.

#include <vector>

#include "tarvoinput/game_input.hpp"
#include "tarvoinput/profiles.hpp"

namespace tarvoinput {

// Default bindings of one input for Controller or Keyboard; an empty list for any other device
// or an input without an entry. Freezes the tables (on every call). The reference stays valid
// for the rest of the run.
const std::vector<InputField>& get_default_mapping(InputDevice device, GameInput input);

// Replace one input's defaults. Throws std::runtime_error("Cannot set default mapping after it
// has been used.") once the defaults were read.
void set_default_controller_mapping(GameInput input, const std::vector<InputField>& bindings);
void set_default_keyboard_mapping(GameInput input, const std::vector<InputField>& bindings);

// Whether the tables are frozen.
bool are_default_mappings_used();

}  // namespace tarvoinput
