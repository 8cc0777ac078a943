/*
 * Keeps the process-wide settings the UI core relies on, such as the engine context, the message
 * box function and the hide-all hook, plus a list of queued element callbacks. Setters replace the
 * stored value, and calls made before a hook is set skip it. The callback list has its own mutex,
 * apart from the UI mutex.
 */
#include "tarvoui/ui_host.hpp"

#include <array>
#include <cstdio>
#include <utility>

#include "tarvoui/engine/events.hpp"

namespace tarvoui {
namespace {
engine::Context* engine_context = nullptr;
MessageBoxShower message_box_shower;
std::string primary_font_family;
std::function<void()> hide_all_hook;

std::mutex callbacks_mutex;
std::vector<QueuedUICallback> queued_callbacks;

struct MenuKey {
  int key;
  MenuAction action;
};
constexpr std::array<MenuKey, 6> menu_keys = {{
    {engine::input::KI_RETURN, MenuAction::Accept},
    {engine::input::KI_F, MenuAction::Apply},
    {engine::input::KI_F15, MenuAction::Back},
    {engine::input::KI_ESCAPE, MenuAction::Toggle},
    {engine::input::KI_F16, MenuAction::TabLeft},
    {engine::input::KI_F17, MenuAction::TabRight},
}};
}  // namespace

void set_ui_engine_context(engine::Context* context) {
  std::lock_guard lock(get_ui_mutex());
  engine_context = context;
}
engine::Context* get_ui_engine_context() { return engine_context; }

// Recursive, because a thread that already holds it may call functions here that lock it again,
// such as create_empty_rml_document.
std::recursive_mutex& get_ui_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// Gives null while no engine context is set; create_context then falls back to a placeholder
// document.
engine::Document* create_empty_rml_document() {
  std::lock_guard lock(get_ui_mutex());
  return engine_context != nullptr ? engine_context->create_document("body") : nullptr;
}

void set_message_box_shower(MessageBoxShower shower) { message_box_shower = std::move(shower); }
void message_box(std::string_view text) {
  // Printed and flushed before the shower runs, so the text is out even if that call blocks. The
  // explicit length is needed because a string_view need not end in a null.
  std::printf("[ERROR] %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
  if (message_box_shower) message_box_shower(text);
}

void register_primary_font(std::string family) { primary_font_family = std::move(family); }
const std::string& get_primary_font_family() { return primary_font_family; }

MenuAction get_menu_action(int key_identifier) {
  for (const MenuKey& k : menu_keys) {
    if (k.key == key_identifier) return k.action;
  }
  return MenuAction::None;
}

void set_hide_all_contexts_hook(std::function<void()> hook) { hide_all_hook = std::move(hook); }
void hide_all_contexts() {
  if (hide_all_hook) hide_all_hook();
}

void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback) {
  std::lock_guard lock(callbacks_mutex);
  queued_callbacks.push_back({resource, event, callback});
}
std::vector<QueuedUICallback> take_queued_ui_callbacks() {
  std::lock_guard lock(callbacks_mutex);
  // Leaves an empty list behind, so each record is handed out once, in queueing order.
  return std::exchange(queued_callbacks, {});
}

}  // namespace tarvoui
