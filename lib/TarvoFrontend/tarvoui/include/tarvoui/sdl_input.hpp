#pragma once
// SDL input into an engine context: keycode conversion, modifier state and the translation of
// one SDL event into the context's input calls.

#include <SDL.h>

#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/events.hpp"

namespace tarvoui {

// KI_UNKNOWN for keycodes outside the table (SDLK_F16..SDLK_F24 among them).
engine::input::KeyIdentifier convert_sdl_key(SDL_Keycode key);
// Engine modifier bits of an SDL modifier state (Meta and Scroll Lock never reported).
int convert_sdl_modifiers(Uint16 mod);
int get_key_modifier_state();
// Engine mouse button of an SDL button: left 0, right 1, middle 2, others 3.
int convert_sdl_mouse_button(Uint8 button);
// Feeds one event into the context; false when the context consumed it.
bool process_sdl_event(engine::Context& context, const SDL_Event& event);

}  // namespace tarvoui
