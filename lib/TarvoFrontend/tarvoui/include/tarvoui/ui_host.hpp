#pragma once
// What the UI's contexts and elements need from the UI runtime around them: the engine
// context documents are made in, the UI mutex, the user-facing error box, the primary font
// family, the menu keys and the queue of mod callbacks. The runtime fills these in at its
// start; tests set them directly.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tarvoui/element_events.hpp"
#include "tarvoui/engine/context.hpp"

namespace tarvoui {

struct ContextId;

// The engine context ("main") that new documents belong to; not owned.
void set_ui_engine_context(engine::Context* context);
engine::Context* get_ui_engine_context();
// Held by the UI frame for its whole length; recursive.
std::recursive_mutex& get_ui_mutex();
// A new empty hidden document ("body") of the engine context, or null without one.
engine::Document* create_empty_rml_document();

// Prints "[ERROR] <text>\n" on standard output and shows the text through the installed
// box (none by default).
using MessageBoxShower = std::function<void(std::string_view text)>;
void set_message_box_shower(MessageBoxShower shower);
void message_box(std::string_view text);

void register_primary_font(std::string family);
const std::string& get_primary_font_family();

// The menu action an engine key identifier stands for (None when it stands for none).
MenuAction get_menu_action(int key_identifier);

// Hides every shown context before shutdown; set by the runtime that shows them.
void set_hide_all_contexts_hook(std::function<void()> hook);
void hide_all_contexts();

// A mod callback registered on an element: its context, the console address of the
// callback and the user data handed back to it.
struct UICallback {
  std::uint32_t context;
  std::uint32_t callback;
  std::uint32_t userdata;
};
struct QueuedUICallback {
  ResourceId resource;
  Event event;
  UICallback callback;
};
// Element events meant for mod callbacks wait here until the mod side takes them out.
void queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback);
std::vector<QueuedUICallback> take_queued_ui_callbacks();

}  // namespace tarvoui
