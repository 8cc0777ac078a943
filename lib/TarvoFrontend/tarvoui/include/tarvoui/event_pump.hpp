#pragma once
// The UI frame's input side: the menu key table, controller buttons and the left stick as
// navigation keys with repeat, the active-input classification (mouse or keyboard and
// controller), the toggle-menu key during play and where keyboard focus goes.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>

#include "tarvoinput/game_input.hpp"
#include "tarvoui/element_events.hpp"
#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/events.hpp"

namespace tarvoui {

struct MenuActionKey {
  engine::input::KeyIdentifier key;
  MenuAction action;
  tarvoinput::GameInput input;
  SDL_Keycode keycode;
};
// F15 to F17 are private keys: controller buttons bound to Back, TabLeft and TabRight reach
// the document as these, and no keyboard has them.
inline constexpr std::array<MenuActionKey, 6> menu_action_keys = {{
    {engine::input::KI_RETURN, MenuAction::Accept, tarvoinput::GameInput::ACCEPT_MENU, SDLK_RETURN},
    {engine::input::KI_F, MenuAction::Apply, tarvoinput::GameInput::APPLY_MENU, SDLK_f},
    {engine::input::KI_F15, MenuAction::Back, tarvoinput::GameInput::BACK_MENU, SDLK_F15},
    {engine::input::KI_ESCAPE, MenuAction::Toggle, tarvoinput::GameInput::TOGGLE_MENU, SDLK_ESCAPE},
    {engine::input::KI_F16, MenuAction::TabLeft, tarvoinput::GameInput::TAB_LEFT_MENU, SDLK_F16},
    {engine::input::KI_F17, MenuAction::TabRight, tarvoinput::GameInput::TAB_RIGHT_MENU, SDLK_F17},
}};

MenuAction get_menu_action(int key_identifier);
// The game input of the action's row; GameInput::COUNT when no row has it.
tarvoinput::GameInput get_menu_action_input(MenuAction action);
// Scancodes of F15, F16 and F17 (106..108).
bool is_menu_key_scancode(int scancode);
// Only valid while the UI state exists.
bool is_controller_navigation_active();
// Makes the mouse the active input at once (after the quit prompt opened for a window close).
void activate_mouse_input();

// The keycode a controller button navigates with: the first menu row whose input is bound to
// the button in player 0's controller profile, else the D-pad's arrow keys, else 0.
SDL_Keycode controller_button_navigation_key(int button);
// The engine key a navigation keycode is sent as (F16..F24 included).
engine::input::KeyIdentifier navigation_key_identifier(SDL_Keycode key);
// The element focus goes to when navigation starts: the first with "autofocus" in tab order
// from the document, else the first tab stop, else null.
engine::Element* find_autofocus_element(engine::Document& document);

// The repeat timer's clock in milliseconds (monotonic by default; tests set their own).
void set_frame_clock(std::function<std::int64_t()> now_ms);
// Forgets the held navigation key and the last applied size (the init hook calls it).
void reset_frame_state();

}  // namespace tarvoui
