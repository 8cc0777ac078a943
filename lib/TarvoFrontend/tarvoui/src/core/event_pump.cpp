/*
 * Turns queued SDL events into UI navigation, mouse or keyboard mode and focus, then draws the
 * shown contexts. ui_frame_wanted tells the caller whether a frame is worth drawing, and ui_frame
 * does the drawing. Within a frame the events are drained into a Batch first; posted tasks, key
 * repeat, mode update, focus update and drawing follow in that order, each relying on what came
 * before. Key repeat, last drawn size and settle count live in one FrameState that outlasts the
 * frame, while the UI state itself is used under the UI mutex.
 */
#include "tarvoui/event_pump.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "tarvo/runtime_state.hpp"
#include "tarvoinput/controller_identity.hpp"
#include "tarvoinput/devices.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoui/file_dialogs.hpp"
#include "tarvoui/engine/paint.hpp"
#include "tarvoui/sdl_input.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_pages.hpp"
#include "tarvoui/system_interface.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {
namespace ki = engine::input;
using tarvoinput::GameInput;
using tarvoinput::InputDevice;
using tarvoinput::InputType;

namespace {

constexpr std::int64_t repeat_delay_ms = 500;
constexpr std::int64_t repeat_interval_ms = 50;
constexpr int mouse_switch_distance = 100;

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Carries over from one frame to the next. A held_key of 0 means that nothing repeats; a last size
// of 0 by 0 makes the next draw set the context's dimensions.
struct FrameState {
  SDL_Keycode held_key = 0;
  std::int64_t next_repeat_ms = 0;
  int last_width = 0;
  int last_height = 0;
  bool hint_set = false;
  bool hint_value = false;
  std::function<std::int64_t()> clock = steady_ms;
  // Frames still wanted after the last change, so that what it set in motion settles.
  int settle_frames = 0;
};
// Set by whatever changes what the UI shows outside the frame; taken by ui_frame_wanted.
std::atomic<bool> frame_requested{true};
constexpr int frames_to_settle = 2;
// Both are per thread, so a frame running on one thread does not change what
// context_close_requests_frame answers on another.
thread_local bool in_ui_frame = false;
thread_local int polling_depth = 0;

// Puts back the value it found instead of plain false, so a nested scope does not end the outer
// one early.
struct InUiFrame {
  InUiFrame() : outer(in_ui_frame) { in_ui_frame = true; }
  ~InUiFrame() { in_ui_frame = outer; }
  bool outer;
};

FrameState& frame() {
  static FrameState f;
  return f;
}

// Sums up the events of one frame. non_mouse goes up together with keyboard or controller, and it
// wins over mouse when both occurred.
struct Batch {
  bool keyboard = false;
  bool controller = false;
  bool mouse = false;
  bool non_mouse = false;
};

// Searches from the back of the shown list, so the last matching entry wins. Returns -1 when no
// shown context captures the mouse, which callers must test before indexing.
int top_mouse_capturing(const UiState& state) {
  for (int i = static_cast<int>(state.shown.size()) - 1; i >= 0; --i) {
    if (ContextId(state.shown[i].id).captures_mouse()) return i;
  }
  return -1;
}

bool binding_is_button(const tarvoinput::InputField& f, int button) {
  // Only controller-button bindings name a button; a key binding with the same number does not.
  return f.input_type == InputType::ControllerDigital && f.input_id == button;
}

// Looks at both binding slots, 0 and 1, so a button counts whichever of the two it sits in.
bool profile_binds_button(int profile, GameInput input, int button) {
  // A player may point at no profile yet (no controls loaded, or a stale index).
  if (profile < 0 || profile >= tarvoinput::get_num_input_profiles()) return false;
  return binding_is_button(tarvoinput::get_input_binding(profile, input, 0), button) ||
         binding_is_button(tarvoinput::get_input_binding(profile, input, 1), button);
}

// Sends the key down at once and arms the repeat. With a press at 1000 ms the first repeat is due
// at 1500 and the next at 1550. A new key replaces the held one, so one key repeats at a time.
void send_navigation_key(UiState& state, SDL_Keycode key) {
  engine::process_key_down(*state.context, navigation_key_identifier(key), 0);
  FrameState& f = frame();
  f.held_key = key;
  f.next_repeat_ms = f.clock() + repeat_delay_ms;
}

// mouse_mode_changed is cleared on each call and so describes this batch alone; update_focus must
// run after this and before the next batch. A batch without input leaves the mode as it was. If a
// click and a key press fall in the same frame, the key press decides and mouse mode ends.
void update_input_mode(UiState& state, const Batch& b) {
  const bool navigation = b.non_mouse;
  if (b.keyboard || b.controller || b.mouse) state.controller_navigation = b.controller;
  state.mouse_mode_changed = false;
  if (navigation || b.mouse) {
    const bool mouse_active = !navigation;
    if (mouse_active != state.mouse_active) {
      state.mouse_active = mouse_active;
      state.mouse_mode_changed = true;
    }
    state.input_mode_known = true;
    publish_mouse_active(state.mouse_active);
  } else if (state.input_mode_known) {
    publish_mouse_active(state.mouse_active);
  }
  const int top = top_mouse_capturing(state);
  if (top < 0) return;
  engine::Element* window = state.shown[top].document->get_element_by_id("window");
  if (window == nullptr) return;
  // The attribute is touched only when it differs from the mode, so a frame without a change does
  // not write to the document.
  const bool has = window->has_attribute("mouse-active");
  if (state.mouse_active && !has) window->set_attribute("mouse-active", "true");
  else if (!state.mouse_active && has) window->remove_attribute("mouse-active");
}

void blur_focused(UiState& state, engine::Document* doc) {
  engine::Element* focused = state.context->focus_element();
  // Focus held by another document is left alone; only the given document or an element it owns is
  // blurred.
  if (focused != nullptr && (focused == doc || focused->owner_document() == doc)) engine::blur_element(*focused);
}

// Key or controller input makes sure that something is focused, while a switch to the mouse takes
// focus away. The blur happens only in the batch that switched, so focus gained later in mouse
// mode stays.
void update_focus(UiState& state, const Batch& b) {
  const int top = top_mouse_capturing(state);
  if (top < 0) return;
  ContextId id = state.shown[top].id;
  engine::Document* doc = state.shown[top].document;
  if (b.non_mouse) {
    if (id.slot_id == handle_none) return;
    id.open();
    Element* focused = id.find_wrapped_element();
    // A focus that is still good is kept. Otherwise the root's default focus is tried first, and
    // the document's autofocus walk is the fallback.
    if (focused == nullptr || focused->get_focus_state() != 1) {
      Element* hovered = id.get_root_element()->get_default_focus();
      if (hovered != nullptr && hovered->get_focus_state() == 1) {
        hovered->focus();
      } else if (engine::Element* target = find_autofocus_element(*doc)) {
        engine::focus_element(*target);
      }
    }
    id.close();
  } else if (!state.controller_navigation && state.mouse_active && state.mouse_mode_changed) {
    blur_focused(state, doc);
  }
}

// Two thresholds keep a stick that trembles near one limit from firing again and again. A value of
// 20000 gives about 0.61 and presses, 10000 gives about 0.31 and changes nothing, 4000 gives about
// 0.12 and releases. The caller must pass the left stick's X or Y axis, since anything but X is
// treated as Y.
void route_stick(UiState& state, const SDL_Event& e, bool captures_input, Batch& b) {
  const SDL_ControllerAxisEvent& axis = e.caxis;
  const float v = static_cast<float>(axis.value) / 32768.0f;
  const int index = axis.axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1;
  const SDL_Keycode negative = index == 0 ? SDLK_LEFT : SDLK_UP;
  const SDL_Keycode positive = index == 0 ? SDLK_RIGHT : SDLK_DOWN;
  if (std::fabs(v) > 0.5f) {
    if (!state.axis_held[index]) {
      // Marked as held even when no context captures input, so a stick already pushed when a menu
      // opens sends nothing until it has been let back.
      state.axis_held[index] = true;
      if (captures_input) send_navigation_key(state, v < 0 ? negative : positive);
    }
    b.controller = true;
    b.non_mouse = true;
  } else if (std::fabs(v) < 0.15f && state.axis_held[index]) {
    state.axis_held[index] = false;
    FrameState& f = frame();
    // The held key may come from the other axis or from a button, so it is dropped only if it is
    // one of this axis's two directions.
    if (f.held_key == negative || f.held_key == positive) f.held_key = 0;
  }
  if (captures_input) process_sdl_event(*state.context, e);
}

// Notes in the batch what kind of input the event was and hands it to the context if the matching
// capture flag is set. Leaving the switch early does not stop the forwarding: Escape is still sent
// on, but does not count as navigation.
void route_event(UiState& state, const SDL_Event& e, bool captures_input, bool captures_mouse, Batch& b) {
  bool forward = captures_input;
  switch (e.type) {
    case SDL_KEYDOWN:
      if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) break;
      // F11 switches the window mode: no navigation, so it neither leaves mouse mode nor
      // focuses anything (the page still sees the key).
      if (e.key.keysym.scancode == SDL_SCANCODE_F11) break;
      if (e.key.keysym.scancode == SDL_SCANCODE_F8) {
        const auto& debug = ui_page_hooks().get_debug_mode;
        if (debug && debug()) engine::set_debug_view(*state.context, !engine::is_debug_view_visible(*state.context));
      }
      b.keyboard = true;
      b.non_mouse = true;
      break;
    case SDL_MOUSEMOTION: {
      const double dx = e.motion.x - state.last_mouse_x;
      const double dy = e.motion.y - state.last_mouse_y;
      // Measured from the last accepted position, which small moves do not update while the mouse
      // is inactive, so slow movement adds up. A move of 60 by 80 is exactly 100 away and counts.
      const bool far = std::sqrt(dx * dx + dy * dy) >= mouse_switch_distance;
      if (state.mouse_active || far) {
        state.last_mouse_x = e.motion.x;
        state.last_mouse_y = e.motion.y;
        // Motion alone does not end controller navigation, though its position is still recorded.
        // A mouse button or a keyboard key does end it, through update_input_mode.
        if (!state.controller_navigation) {
          b.mouse = true;
          forward = captures_mouse;
        }
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      b.mouse = true;
      forward = captures_mouse;
      break;
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      forward = captures_mouse;
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        route_stick(state, e, captures_input, b);
        // route_stick has already forwarded the event, so breaking here instead would send it
        // twice.
        return;
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN: {
      const SDL_Keycode key = controller_button_navigation_key(e.cbutton.button);
      if (key != 0 && captures_input) send_navigation_key(state, key);
      b.controller = true;
      b.non_mouse = true;
      break;
    }
    case SDL_USEREVENT:
      // Marks an axis as already pushed without sending a key, so that stick has to come back
      // under the lower threshold before it can navigate.
      if (e.user.code == 0 || e.user.code == 1) state.axis_held[e.user.code] = true;
      break;
    default:
      break;
  }
  if (forward) process_sdl_event(*state.context, e);
}

// True for Escape, or for a controller button bound to TOGGLE_MENU. In single-player mode one
// profile serves whichever controller sent the event; otherwise the profile is looked up from the
// sending controller.
bool opens_config_modal(const SDL_Event& e) {
  if (e.type == SDL_KEYDOWN) return e.key.keysym.scancode == SDL_SCANCODE_ESCAPE;
  if (e.type != SDL_CONTROLLERBUTTONDOWN) return false;
  int profile = -1;
  if (tarvoinput::is_single_player_mode()) {
    profile = tarvoinput::get_sp_controller_profile_index();
  } else {
    profile = tarvoinput::find_controller_profile(tarvoinput::find_open_controller(e.cbutton.which));
  }
  return profile_binds_button(profile, GameInput::TOGGLE_MENU, e.cbutton.button);
}

void draw(UiState& state, void* command_list, const UiFrameTarget& target) {
  const UiPageHooks& hooks = ui_page_hooks();
  if (hooks.get_launcher_context && hooks.update_launcher && is_context_shown(hooks.get_launcher_context())) {
    hooks.update_launcher();
  }
  // A context's updates may show or hide others; the list as it stood is worked through.
  const std::vector<ShownContext> shown = state.shown;
  // Updates run for the contexts before the pass below lays out and renders, so what they change
  // shows in this same frame.
  for (const ShownContext& s : shown) {
    ContextId id = s.id;
    // Skips contexts an earlier update hid (and perhaps destroyed) in this same pass.
    if (!is_context_shown(id)) continue;
    id.open();
    id.process_updates();
    id.close();
  }
  FrameState& f = frame();
  // The pages are laid out for 1080 lines, at least 1440 dp wide (4:3). A window narrower than
  // 4:3 scales by its width instead, so that nothing is pushed past its sides or over its
  // neighbour.
  const float by_height = static_cast<float>(target.height) / 1080.0f;
  const float by_width = static_cast<float>(target.width) / 1440.0f;
  // The smaller ratio wins. At 1920x1080 the two are 1.0 and 1.33, giving 1.0; at 1080x1080 they
  // are 1.0 and 0.75, giving 0.75.
  state.context->set_density_independent_pixel_ratio(std::min(by_height, by_width));
  state.render->start(command_list, target.width, target.height);
  if (target.width != f.last_width || target.height != f.last_height) {
    state.context->set_dimensions({static_cast<float>(target.width), static_cast<float>(target.height)});
    f.last_width = target.width;
    f.last_height = target.height;
  }
  state.context->update();
  if (state.system) state.system->apply_pending_cursor();
  engine::render_context(*state.context, state.render->render_interface());
  state.render->end(command_list, target.framebuffer);
}

}  // namespace

MenuAction get_menu_action(int key_identifier) {
  for (const MenuActionKey& k : menu_action_keys) {
    if (k.key == key_identifier) return k.action;
  }
  return MenuAction::None;
}

// Returns the input of the first table entry with this action, or GameInput::COUNT when there is
// none, which callers must not take for a real input.
GameInput get_menu_action_input(MenuAction action) {
  for (const MenuActionKey& k : menu_action_keys) {
    if (k.action == action) return k.input;
  }
  return GameInput::COUNT;
}

bool is_menu_key_scancode(int scancode) { return scancode >= SDL_SCANCODE_F15 && scancode <= SDL_SCANCODE_F17; }

bool is_controller_navigation_active() {
  UiState* state = get_ui_state();
  return state != nullptr && state->controller_navigation;
}

// Player 0's bindings are tried before the fixed D-pad directions, so a D-pad button bound to a
// menu action gives that action's key instead of an arrow. Returns 0 when the button does not
// navigate.
SDL_Keycode controller_button_navigation_key(int button) {
  const int profile = tarvoinput::get_player_profile_index(0, InputDevice::Controller);
  for (const MenuActionKey& k : menu_action_keys) {
    if (profile_binds_button(profile, k.input, button)) return k.keycode;
  }
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return SDLK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return SDLK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return SDLK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return SDLK_RIGHT;
    default: return 0;
  }
}

// Fills in F15 to F24 where convert_sdl_key knows no match. The offset works because both ranges
// run in sequence: SDLK_F17 lies 2 past SDLK_F15 and so becomes KI_F15 + 2.
ki::KeyIdentifier navigation_key_identifier(SDL_Keycode key) {
  ki::KeyIdentifier id = convert_sdl_key(key);
  if (id == ki::KI_UNKNOWN && key >= SDLK_F15 && key <= SDLK_F24) {
    id = static_cast<ki::KeyIdentifier>(ki::KI_F15 + (key - SDLK_F15));
  }
  return id;
}

// Follows the tab order and returns the first stop marked autofocus, or the first stop of all if
// none is marked. With stops A, B, C and the mark on C it returns C; without a mark the walk comes
// back to A and returns A. The result is null when the document has no tab stop.
engine::Element* find_autofocus_element(engine::Document& document) {
  engine::Element* first = nullptr;
  engine::Element* current = &document;
  if (document.has_attribute("autofocus") && engine::is_tab_stop(document)) return &document;
  // Bounded: the walk wraps around to its first stop at the latest after every element.
  for (;;) {
    engine::Element* next = engine::find_next_tab_element(*current, true);
    if (next == nullptr) return first;
    if (next == first) return first;
    if (first == nullptr) first = next;
    if (next->has_attribute("autofocus")) return next;
    current = next;
  }
}

// An empty function brings back the steady clock, so f.clock can be called without a test.
void set_frame_clock(std::function<std::int64_t()> now_ms) { frame().clock = now_ms ? std::move(now_ms) : steady_ms; }

// Forgets the held key and the drawn size, so the next draw sets the dimensions again. The clock,
// the joystick hint and the settle count are kept.
void reset_frame_state() {
  FrameState& f = frame();
  f.held_key = 0;
  f.next_repeat_ms = 0;
  f.last_width = 0;
  f.last_height = 0;
}

// Feeds a made-up batch holding only mouse input through the normal mode update, which also ends
// controller navigation. Focus is then dropped only if this call did the switching.
void activate_mouse_input() {
  std::lock_guard lock(get_ui_mutex());
  UiState* state = get_ui_state();
  if (state == nullptr) return;
  Batch b;
  b.mouse = true;
  update_input_mode(*state, b);
  const int top = top_mouse_capturing(*state);
  if (top < 0) return;
  if (!state->controller_navigation && state->mouse_mode_changed) blur_focused(*state, state->shown[top].document);
}

bool is_in_ui_frame() { return in_ui_frame; }

void request_ui_frame() { frame_requested.store(true, std::memory_order_release); }
// False inside a UI frame or a PollingScope on the calling thread. Polling scopes are counted, so
// nested ones keep it false until the outermost ends.
bool context_close_requests_frame() { return !in_ui_frame && polling_depth == 0; }
PollingScope::PollingScope() { ++polling_depth; }
PollingScope::~PollingScope() { --polling_depth; }

bool ui_frame_wanted() {
  std::unique_lock lock(get_ui_mutex(), std::try_to_lock);
  // A frame, or other work on the UI, is under way: its result is to be shown.
  if (!lock.owns_lock()) return true;
  UiState* state = get_ui_state();
  if (state == nullptr || tarvo::is_game_started()) return true;
  FrameState& f = frame();
  // Taking the request also clears it, and this happens before the other reasons are looked at, so
  // one request is answered once. The early returns above leave it set for a later call.
  bool wanted = frame_requested.exchange(false, std::memory_order_acq_rel);
  // With nothing shown the frame brings up the launcher.
  wanted = wanted || state->shown.empty() || f.held_key != 0 || state->context->has_smooth_scrolls();
  if (!wanted) {
    wanted = std::any_of(state->shown.begin(), state->shown.end(), [](const ShownContext& s) {
      return ContextId(s.id).has_pending_updates() || s.document->style_dirty() || s.document->layout_dirty();
    });
  }
  if (wanted) {
    // Each wanted frame refills the count. After the last one, two more calls return true and the
    // third returns false.
    f.settle_frames = frames_to_settle;
    return true;
  }
  if (f.settle_frames > 0) {
    --f.settle_frames;
    return true;
  }
  return false;
}

void ui_frame(void* command_list, const UiFrameTarget& target) {
  const InUiFrame scope;
  // Frames are drawn on the presentation thread, which also opens the file dialogs.
  release_sdl_thread_state_at_exit();
  const UiPageHooks& hooks = ui_page_hooks();
  FrameState& f = frame();
  const bool background = hooks.is_background_input_enabled && hooks.is_background_input_enabled();
  // hint_set forces the first call through, as hint_value holds no real setting until then.
  if (!f.hint_set || background != f.hint_value) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, background ? "1" : "0");
    f.hint_set = true;
    f.hint_value = background;
  }
  if (get_ui_state() == nullptr) return;

  bool none_shown = false;
  {
    // The lock covers only this look at the list and is released before show_context runs. The
    // state is therefore fetched and tested again once the lock is retaken below.
    std::lock_guard lock(get_ui_mutex());
    none_shown = get_ui_state()->shown.empty();
  }
  if (none_shown && !tarvo::is_game_started() && hooks.get_launcher_context) {
    const ContextId launcher = hooks.get_launcher_context();
    if (launcher.slot_id != handle_none) show_context(launcher);
  }

  std::lock_guard lock(get_ui_mutex());
  UiState* state = get_ui_state();
  if (state == nullptr) return;
  const bool modal_open = hooks.get_config_modal_context && is_context_shown(hooks.get_config_modal_context());
  const bool suspended = tarvoinput::is_assignment_incomplete() || tarvoinput::is_scanning_input();

  // While an error box or a file dialog is up, what the user does is meant for it: the window's
  // input is dropped, not acted on after it has closed. The pointer's moves press nothing: beside
  // a file dialog, which the window is drawn beside, they still show where it is, and those made
  // while an error box is up never reach this queue (a move queued after the box closed, read by
  // a frame that began before, shows where the pointer now is).
  const bool error_box_up = is_error_box_up();
  const bool dialog_up = is_file_dialog_up();
  const bool box_up = error_box_up || dialog_up;
  // Stops the repeat as well, so a direction held when the box came up does not go on moving the
  // focus behind it.
  if (box_up) f.held_key = 0;

  Batch b;
  SDL_Event e;
  while (try_dequeue_event(e)) {
    if (box_up && is_user_input(e) && e.type != SDL_MOUSEMOTION) continue;
    // Asked again for each event, because handling the one before may have shown or hidden a
    // context.
    const bool captures_input = is_context_capturing_input();
    const bool captures_mouse = is_context_capturing_mouse();
    if (e.type == SDL_CONTROLLERBUTTONUP) {
      // Runs even while routing is suspended, so a button let go during controller assignment or
      // input scanning does not keep repeating.
      if (controller_button_navigation_key(e.cbutton.button) == f.held_key) f.held_key = 0;
    }
    if (!suspended) route_event(*state, e, captures_input, captures_mouse, b);
    if (!modal_open && tarvo::is_game_started() && opens_config_modal(e) && hooks.open_config_modal) {
      hooks.open_config_modal();
    }
  }

  // Work other threads asked of the UI (quit prompt, dropped files, closing modals).
  run_posted_ui_tasks();
  // A posted task may have changed the UI state, so the pointer from before must not be used any
  // further.
  state = get_ui_state();
  if (state == nullptr) return;

  if (f.held_key != 0 && f.clock() >= f.next_repeat_ms) {
    engine::process_key_down(*state->context, navigation_key_identifier(f.held_key), 0);
    // Advances from the due time and not from now, with at most one repeat per frame. If a repeat
    // due at 1500 is sent at 1620, the next is due at 1550 and goes out on the following frame, so
    // a slow frame delays repeats without losing them.
    f.next_repeat_ms += repeat_interval_ms;
  }

  update_input_mode(*state, b);
  update_focus(*state, b);
  if (!state->shown.empty()) draw(*state, command_list, target);
}

}  // namespace tarvoui
