/*
 * Runs one shared prompt dialog that is built once and then refilled for each request, as a choice
 * with two buttons, a notification with one, or an information box with none. The public open
 * functions pack their arguments into an OpenRequest, and open_prompt() writes texts, styles and
 * callbacks into the shared state and shows the context. Button presses and close_prompt() fetch
 * the matching callback under the UI mutex, run it once their own guard is released, and then hide
 * the context. init_prompt_context() must come first, as requests before it are dropped.
 */
#include "tarvoui/elements/prompt.hpp"

#include <mutex>
#include <utility>

#include "tarvoui/elements/button.hpp"
#include "tarvoui/elements/label.hpp"
#include "tarvoui/theme.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {

namespace {

// Guarded by the UI mutex: the prompt is opened from the UI frame and from other threads, and its
// buttons run inside the frame, which holds that mutex before any context.
struct PromptState {
  PromptParts parts;
  bool built = false;
  std::function<void()> confirm_action;
  std::function<void()> cancel_action;
};

PromptState& state() {
  static PromptState s;
  return s;
}

Element* plain_div(Element* parent) {
  return get_current_context().create_element<Element>(parent, 0u, std::string("div"), false);
}

void press(bool confirm) {
  PromptState& s = state();
  std::function<void()> action;
  ContextId context;
  {
    std::lock_guard guard(get_ui_mutex());
    // Taking the callback out leaves its slot empty, so a second press before the context is
    // hidden finds nothing to run.
    action = std::exchange(confirm ? s.confirm_action : s.cancel_action, {});
    context = s.parts.context;
  }
  if (action) action();
  hide_context(context);
}

enum class Shape { Choice, Notification, Info };

// Borrows the caller's strings through references and pointers. That holds because open_prompt()
// copies what it needs before it returns, so a request must not be stored or handed to another
// thread. Text pointers may stay null for shapes that do not read them.
struct OpenRequest {
  Shape shape;
  const std::string& header;
  const std::string& content;
  const std::string* confirm_text = nullptr;
  const std::string* cancel_text = nullptr;
  std::function<void()> confirm_action{};
  std::function<void()> cancel_action{};
  ButtonStyle confirm_style = ButtonStyle::Success;
  ButtonStyle cancel_style = ButtonStyle::Danger;
  bool focus_cancel = false;
};

void open_prompt(OpenRequest r) {
  PromptState& s = state();
  std::function<void()> previous_cancel;
  bool was_shown = false;
  {
    std::lock_guard guard(get_ui_mutex());
    if (!s.built) {
      // Nothing to show before start-up; the actions are dropped like a replaced prompt's.
      return;
    }
    // Saved before the switch below overwrites the slot. The old confirm callback is not saved:
    // when a prompt is replaced, it is discarded without running.
    previous_cancel = std::exchange(s.cancel_action, {});
    // The prompt's elements are changed with its own context open, so the caller's context is
    // closed first and opened again afterwards. A slot of handle_none means the caller had none
    // open.
    ContextId caller = ContextId::close_current();
    s.parts.context.open();
    PromptParts& p = s.parts;
    p.header->set_text(r.header);
    p.content->set_text(r.content);
    switch (r.shape) {
      case Shape::Choice:
        p.button_row->set_display(Display::Flex);
        p.confirm->set_display(Display::Flex);
        p.cancel->set_display(Display::Flex);
        p.confirm->set_text(*r.confirm_text);
        p.cancel->set_text(*r.cancel_text);
        s.confirm_action = std::move(r.confirm_action);
        s.cancel_action = std::move(r.cancel_action);
        p.confirm->set_style(r.confirm_style);
        p.cancel->set_style(r.cancel_style);
        break;
      // The single button is the cancel button, so its callback is stored as the cancel action. It
      // therefore also runs when the notification is closed by close_prompt() or replaced by
      // another prompt.
      case Shape::Notification:
        p.button_row->set_display(Display::Flex);
        p.cancel->set_display(Display::Flex);
        p.confirm->set_display(Display::None);
        p.cancel->set_text(*r.cancel_text);
        s.confirm_action = {};
        s.cancel_action = std::move(r.cancel_action);
        p.cancel->set_style(r.cancel_style);
        break;
      case Shape::Info:
        p.button_row->set_display(Display::None);
        p.confirm->set_display(Display::None);
        p.cancel->set_display(Display::None);
        s.confirm_action = {};
        s.cancel_action = {};
        break;
    }
    s.parts.context.close();
    if (caller.slot_id != handle_none) caller.open();
    // A notification focuses its only button. A choice focuses confirm unless the request asks for
    // cancel.
    Element* autofocus = r.shape == Shape::Notification || (r.shape == Shape::Choice && r.focus_cancel)
                             ? static_cast<Element*>(p.cancel)
                             : static_cast<Element*>(p.confirm);
    s.parts.context.set_autofocus_element(autofocus);
    was_shown = is_context_shown(s.parts.context);
    if (!was_shown) show_context(s.parts.context);
  }
  // Replacing a prompt that is still on screen counts as cancelling it. If the context was hidden,
  // a leftover callback is dropped instead. The call is made after the guard's scope, with the new
  // prompt already in place, so the callback may use the prompt functions itself.
  if (was_shown && previous_cancel) previous_cancel();
}

}  // namespace

void init_prompt_context() {
  PromptState& s = state();
  {
    std::lock_guard guard(get_ui_mutex());
    // A repeated call changes nothing until reset_prompt_state() clears the flag.
    if (s.built) return;
  }
  ContextId context = create_context();
  std::lock_guard guard(get_ui_mutex());
  ContextId caller = ContextId::close_current();
  context.open();
  PromptParts& p = s.parts;
  p.context = context;

  Element* root = plain_div(context.get_root_element());
  root->set_display(Display::Flex);
  root->set_flex_direction(FlexDirection::Column);
  root->set_background_color_theme(ThemeColor::Transparent);

  // Created before the centring layer, so the box is drawn over the dimmed background.
  Element* dim = plain_div(root);
  dim->set_background_color_theme(ThemeColor::BGOverlay);
  dim->set_position(Position::Absolute);
  dim->set_inset(0.0f, Unit::Dp);

  Element* centring = plain_div(root);
  centring->set_display(Display::Flex);
  centring->set_position(Position::Absolute);
  centring->set_inset(0.0f, Unit::Dp);
  centring->set_align_items(AlignItems::Center);
  centring->set_justify_content(JustifyContent::Center);

  Element* box = plain_div(centring);
  box->set_display(Display::Flex);
  box->set_position(Position::Relative);
  box->set_flex(1.0f, 1.0f, 100.0f, Unit::Percent);
  box->set_flex_direction(FlexDirection::Column);
  box->set_width(100.0f, Unit::Percent);
  box->set_max_width(700.0f, Unit::Dp);
  box->set_height_auto();
  box->set_margin_auto();
  box->set_border_width(theme_border_width, Unit::Dp);
  box->set_border_radius(theme_border_radius_large, Unit::Dp);
  box->set_border_color_theme(ThemeColor::WhiteA20);
  box->set_background_color_theme(ThemeColor::ModalOverlay);

  // The texts are empty here, and the button styles below are placeholders too; open_prompt() sets
  // them for each shape that shows them.
  p.header = context.create_element<Label>(box, std::string(), LabelStyle::Huge);
  p.header->set_margin(24.0f, Unit::Dp);
  p.content = context.create_element<Label>(box, std::string(), LabelStyle::Normal);
  p.content->set_margin(24.0f, Unit::Dp);
  p.content->set_margin_top(0.0f, Unit::Dp);

  p.button_row = plain_div(box);
  p.button_row->set_display(Display::Flex);
  p.button_row->set_flex_direction(FlexDirection::Row);
  p.button_row->set_as_focus_group(focus_group_horizontal);
  p.button_row->set_justify_content(JustifyContent::SpaceBetween);
  p.button_row->set_align_items(AlignItems::Center);
  p.button_row->set_padding(24.0f, Unit::Dp);
  p.button_row->set_border_top_width(theme_border_width, Unit::Dp);
  p.button_row->set_border_top_color_theme(ThemeColor::BorderSoft);

  p.confirm = context.create_element<Button>(p.button_row, std::string(), ButtonStyle::Success, 72u);
  p.confirm->set_min_width(185.0f, Unit::Dp);
  // The button callbacks capture nothing and look up the stored action when pressed. They are
  // added once here and need no change when a new prompt brings new actions.
  p.confirm->add_pressed_callback([] { press(true); });
  p.cancel = context.create_element<Button>(p.button_row, std::string(), ButtonStyle::Danger, 72u);
  p.cancel->set_min_width(185.0f, Unit::Dp);
  p.cancel->add_pressed_callback([] { press(false); });

  context.close();
  if (caller.slot_id != handle_none) caller.open();
  // Set last, since open_prompt() and close_prompt() take this flag to mean that the pointers in
  // `parts` can be used.
  s.built = true;
}

void open_choice_prompt(const std::string& header, const std::string& content, const std::string& confirm_text,
                        const std::string& cancel_text, std::function<void()> confirm_action,
                        std::function<void()> cancel_action, ButtonStyle confirm_style, ButtonStyle cancel_style,
                        bool focus_cancel) {
  open_prompt({Shape::Choice, header, content, &confirm_text, &cancel_text, std::move(confirm_action),
               std::move(cancel_action), confirm_style, cancel_style, focus_cancel});
}

void open_notification_prompt(const std::string& header, const std::string& content, const std::string& button_text,
                              std::function<void()> action, ButtonStyle button_style) {
  // The button's text, action and style go into the cancel fields. The Success style only fills
  // the confirm position, which this shape does not read.
  open_prompt({Shape::Notification, header, content, nullptr, &button_text, {}, std::move(action), ButtonStyle::Success,
               button_style, true});
}

// Has no buttons and no actions, so the user cannot dismiss it with one; close_prompt() or a
// following prompt takes it away.
void open_info_prompt(const std::string& header, const std::string& content) {
  open_prompt({Shape::Info, header, content});
}

// Acts like the cancel button: the cancel action runs, then the context is hidden. Does nothing if
// the prompt is not built or not shown.
void close_prompt() {
  PromptState& s = state();
  std::function<void()> action;
  ContextId context;
  {
    std::lock_guard guard(get_ui_mutex());
    if (!s.built || !is_context_shown(s.parts.context)) return;
    action = s.cancel_action;
    context = s.parts.context;
  }
  if (action) action();
  hide_context(context);
}

PromptParts get_prompt_parts() {
  PromptState& s = state();
  std::lock_guard guard(get_ui_mutex());
  return s.parts;
}

// Drops the stored actions without running them and forgets the element pointers, but does not
// hide or destroy the context itself. Afterwards init_prompt_context() builds a new prompt.
void reset_prompt_state() {
  PromptState& s = state();
  std::lock_guard guard(get_ui_mutex());
  s.parts = {};
  s.built = false;
  s.confirm_action = {};
  s.cancel_action = {};
}

}  // namespace tarvoui
