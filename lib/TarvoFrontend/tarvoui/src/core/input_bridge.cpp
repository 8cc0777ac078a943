#include "tarvoui/input_bridge.hpp"

#include "tarvoui/event_pump.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {

tarvoinput::InputHooks make_input_hooks() {
  tarvoinput::InputHooks hooks;
  hooks.queue_ui_event = &queue_event;
  hooks.is_ui_capturing_input = &is_context_capturing_input;
  hooks.is_mouse_active = &is_mouse_active;
  hooks.open_quit_game_prompt = &open_quit_game_prompt;
  hooks.activate_mouse_input = &activate_mouse_input;
  hooks.drop_files = &drop_files;
  return hooks;
}

}  // namespace tarvoui
