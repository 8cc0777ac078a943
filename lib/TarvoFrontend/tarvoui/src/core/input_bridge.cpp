#include "tarvoui/input_bridge.hpp"

#include "tarvoui/event_pump.hpp"
#include "tarvoui/file_dialogs.hpp"
#include "tarvoui/menus/assign_players_modal.hpp"
#include "tarvoui/menus/controls_page.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_pages.hpp"
#include "tarvoui/ui_runtime.hpp"
#include "tarvo/start.hpp"

namespace tarvoui {
namespace {

// Runs on the main thread's event handling: the prompt goes to the next UI frame.
void post_quit_game_prompt() {
  // Without a prompt to ask with, closing the window just ends the program.
  if (!ui_page_hooks().open_choice_prompt) {
    tarvo::request_exit();
    return;
  }
  post_to_ui_frame([] {
    open_quit_game_prompt();
    activate_mouse_input();
  });
}

// An assignment ended on the main thread: the dialog closes at the next UI frame.
void post_close_assign_players_modal() {
  post_to_ui_frame([] { close_assign_players_modal(); });
}

// Input made in the window while a box or file dialog is up (the UI frame drops the rest of it).
bool is_window_input_for_box() { return is_file_dialog_up() || is_input_for_error_box(false); }

}  // namespace

tarvoinput::InputHooks make_input_hooks() {
  tarvoinput::InputHooks hooks;
  hooks.queue_ui_event = &queue_event;
  hooks.is_ui_capturing_input = &is_context_capturing_input;
  hooks.is_mouse_active = &is_mouse_active;
  hooks.open_quit_game_prompt = &post_quit_game_prompt;
  // The posted prompt turns the pointer mode on itself, inside the frame.
  hooks.activate_mouse_input = nullptr;
  // On the main thread, when the drop completes: the installation runs there while the frames
  // go on drawing its "Please Wait".
  hooks.drop_files = &drop_files;
  hooks.close_assign_players_modal = &post_close_assign_players_modal;
  hooks.update_controls_page = &queue_controls_page_update;
  hooks.is_window_input_for_box = &is_window_input_for_box;
  hooks.begin_window_events = &begin_window_events_pass;
  hooks.end_window_events = &end_window_events_pass;
  return hooks;
}

}  // namespace tarvoui
