/*
 * Translates SDL events into calls on a UI engine context. process_sdl_event is the entry point:
 * it picks the handler by event type and passes key, button and modifier values through the
 * converters above it, so the engine sees its own codes. The converters keep no state; the
 * modifiers come from SDL's current keyboard state. The boolean result comes from the engine for
 * input events, and is true for window events and for types not handled here.
 */
#include "tarvoui/sdl_input.hpp"

#include <array>
#include <utility>

namespace tarvoui {
namespace ki = engine::input;

namespace {
// Keys that fall outside the runs handled by arithmetic in convert_sdl_key. Keypad 0 is here
// because SDL numbers it after keypad 9, not before keypad 1.
constexpr std::array<std::pair<SDL_Keycode, ki::KeyIdentifier>, 51> single_keys = {{
    {SDLK_KP_0, ki::KI_NUMPAD0},
    {SDLK_SPACE, ki::KI_SPACE}, {SDLK_BACKSPACE, ki::KI_BACK}, {SDLK_TAB, ki::KI_TAB},
    {SDLK_RETURN, ki::KI_RETURN}, {SDLK_ESCAPE, ki::KI_ESCAPE}, {SDLK_DELETE, ki::KI_DELETE},
    {SDLK_SEMICOLON, ki::KI_OEM_1}, {SDLK_PLUS, ki::KI_OEM_PLUS}, {SDLK_COMMA, ki::KI_OEM_COMMA},
    {SDLK_MINUS, ki::KI_OEM_MINUS}, {SDLK_PERIOD, ki::KI_OEM_PERIOD}, {SDLK_SLASH, ki::KI_OEM_2},
    {SDLK_BACKQUOTE, ki::KI_OEM_3}, {SDLK_LEFTBRACKET, ki::KI_OEM_4}, {SDLK_BACKSLASH, ki::KI_OEM_5},
    {SDLK_RIGHTBRACKET, ki::KI_OEM_6}, {SDLK_QUOTEDBL, ki::KI_OEM_7},
    {SDLK_CAPSLOCK, ki::KI_CAPITAL}, {SDLK_SCROLLLOCK, ki::KI_SCROLL}, {SDLK_PAUSE, ki::KI_PAUSE},
    {SDLK_NUMLOCKCLEAR, ki::KI_NUMLOCK},
    {SDLK_INSERT, ki::KI_INSERT}, {SDLK_HOME, ki::KI_HOME}, {SDLK_PAGEUP, ki::KI_PRIOR},
    {SDLK_END, ki::KI_END}, {SDLK_PAGEDOWN, ki::KI_NEXT},
    {SDLK_LEFT, ki::KI_LEFT}, {SDLK_UP, ki::KI_UP}, {SDLK_RIGHT, ki::KI_RIGHT}, {SDLK_DOWN, ki::KI_DOWN},
    {SDLK_KP_DIVIDE, ki::KI_DIVIDE}, {SDLK_KP_MULTIPLY, ki::KI_MULTIPLY}, {SDLK_KP_MINUS, ki::KI_SUBTRACT},
    {SDLK_KP_PLUS, ki::KI_ADD}, {SDLK_KP_ENTER, ki::KI_NUMPADENTER},
    {SDLK_KP_PERIOD, ki::KI_DECIMAL}, {SDLK_KP_EQUALS, ki::KI_OEM_NEC_EQUAL},
    {SDLK_HELP, ki::KI_HELP}, {SDLK_CLEAR, ki::KI_CLEAR},
    {SDLK_LCTRL, ki::KI_LCONTROL}, {SDLK_RCTRL, ki::KI_RCONTROL}, {SDLK_LSHIFT, ki::KI_LSHIFT},
    {SDLK_RSHIFT, ki::KI_RSHIFT},
    {SDLK_LALT, ki::KI_LMENU}, {SDLK_RALT, ki::KI_RMENU}, {SDLK_LGUI, ki::KI_LMETA}, {SDLK_RGUI, ki::KI_RMETA},
}};

// Relies on the engine's identifiers being consecutive in the same order as SDL's: SDLK_c is 2
// past SDLK_a, so it gives KI_A + 2.
ki::KeyIdentifier offset(ki::KeyIdentifier first, int distance) {
  return static_cast<ki::KeyIdentifier>(static_cast<int>(first) + distance);
}
}  // namespace

ki::KeyIdentifier convert_sdl_key(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return offset(ki::KI_A, key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return offset(ki::KI_0, key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return offset(ki::KI_F1, key - SDLK_F1);
  // F13 to F15 are not contiguous with F1 to F12 in SDL's keycodes.
  if (key >= SDLK_F13 && key <= SDLK_F15) return offset(ki::KI_F13, key - SDLK_F13);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return offset(ki::KI_NUMPAD1, key - SDLK_KP_1);
  for (const auto& [sdl, id] : single_keys) {
    if (sdl == key) return id;
  }
  return ki::KI_UNKNOWN;
}

// The KMOD masks for Ctrl, Shift and Alt cover the left and right keys together, so either side
// sets the one engine flag.
int convert_sdl_modifiers(Uint16 mod) {
  int out = 0;
  if (mod & KMOD_CTRL) out |= ki::KM_CTRL;
  if (mod & KMOD_SHIFT) out |= ki::KM_SHIFT;
  if (mod & KMOD_ALT) out |= ki::KM_ALT;
  if (mod & KMOD_CAPS) out |= ki::KM_CAPSLOCK;
  if (mod & KMOD_NUM) out |= ki::KM_NUMLOCK;
  return out;
}

int get_key_modifier_state() { return convert_sdl_modifiers(static_cast<Uint16>(SDL_GetModState())); }

// SDL counts left, middle, right as 1, 2, 3, whereas here right is 1 and middle 2. Further buttons
// all share 3.
int convert_sdl_mouse_button(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return 3;
  }
}

bool process_sdl_event(engine::Context& context, const SDL_Event& event) {
  // Read from SDL's state, since mouse events carry no modifiers of their own; it is the state
  // when the event is handled.
  const int mods = get_key_modifier_state();
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        context.set_dimensions({static_cast<float>(event.window.data1), static_cast<float>(event.window.data2)});
      } else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
        engine::process_mouse_leave(context);
      }
      return true;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = event.key.keysym.sym;
      bool result = engine::process_key_down(context, convert_sdl_key(key), mods);
      // SDL sends no text event for Enter, so the newline is passed on by hand. If either call
      // answers false, so does the whole event.
      if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        // Evaluate the text input regardless of the key-down's answer.
        const bool text = engine::process_text_input(context, "\n");
        result = result && text;
      }
      return result;
    }
    case SDL_KEYUP:
      return engine::process_key_up(context, convert_sdl_key(event.key.keysym.sym), mods);
    case SDL_TEXTINPUT:
      return engine::process_text_input(context, event.text.text);
    case SDL_MOUSEMOTION:
      return engine::process_mouse_move(context, static_cast<float>(event.motion.x),
                                        static_cast<float>(event.motion.y), mods);
    case SDL_MOUSEBUTTONDOWN: {
      const bool result = engine::process_mouse_button_down(context, convert_sdl_mouse_button(event.button.button), mods);
      // Keeps motion reported while a drag leaves the window (harmless without a window).
      SDL_CaptureMouse(SDL_TRUE);
      return result;
    }
    case SDL_MOUSEBUTTONUP:
      SDL_CaptureMouse(SDL_FALSE);
      return engine::process_mouse_button_up(context, convert_sdl_mouse_button(event.button.button), mods);
    case SDL_MOUSEWHEEL:
      // SDL's y is positive when the wheel turns away from the user; the sign is flipped, so one
      // notch up arrives as -1.
      return engine::process_mouse_wheel(context, static_cast<float>(-event.wheel.y), mods);
    default:
      return true;
  }
}

}  // namespace tarvoui
