#pragma once
// UI contexts: one document with the table of every element and style made for it, named
// by generational handles. A thread works on a context only between opening and closing
// it, with at most one open at a time; misuse ends the process with a fixed message.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarvoui/document.hpp"
#include "tarvoui/element.hpp"
#include "tarvoui/slot_map.hpp"
#include "tarvoui/style.hpp"

namespace tarvoui {

enum class ContextErrorType : std::uint32_t {
  OpenWithoutClose = 0, OpenInvalid, CloseWithoutOpen, CloseWrongContext, DestroyInvalidElement,
  GetCurrentWithoutOpen, CreateWithoutOpen, CreateInWrongContext, UpdateWithoutOpen, UpdateInWrongContext,
  SetTextWithoutOpen, SetTextInWrongContext, GetResourceWithoutOpen, GetResourceFailed, DestroyWithoutOpen,
  DestroyInWrongContext, DestroyMissing, GetDocumentInvalid, GetAutofocusInvalid, SetAutofocusInvalid,
  InternalError
};
// The text of a code ("Unknown UI context error" above 20).
std::string_view context_error_text(std::uint32_t code);
// Shows "Fatal error in mod - <text>." and ends the process with status 1.
[[noreturn]] void context_error(ContextErrorType code);

struct ContextData;

struct ContextId {
  std::uint32_t slot_id = handle_none;

  friend bool operator==(const ContextId&, const ContextId&) = default;
  static ContextId null() { return {}; }

  void open();
  void close();
  bool open_if_not_open();
  static ContextId close_current();
  // Whether the context still exists and holds the resource (false once either is destroyed).
  // Takes the context's own lock briefly unless this thread has the context open; never the UI
  // mutex, so a console thread can ask while a UI frame runs.
  bool holds_resource(ResourceId id) const;

  Document* get_root_element();
  engine::Document* get_document();
  Element* get_autofocus_element();
  void set_autofocus_element(Element* element);
  Element* get_remembered_focus_element();
  bool captures_input();
  bool captures_mouse();
  void set_captures_input(bool captures);
  void set_captures_mouse(bool captures);

  ResourceId check_create(bool is_element);
  Style* add_resource(ResourceId id, std::unique_ptr<Style> resource);
  template <typename T, typename... Args>
  T* create_element(Element* parent, Args&&... args) {
    const ResourceId id = check_create(true);
    auto element = std::make_unique<T>(id, parent, std::forward<Args>(args)...);
    return static_cast<T*>(add_resource(id, std::move(element)));
  }
  Style* create_style();
  void destroy_resource(Element* element);
  static Style* get_resource(ResourceId id);
  static Element* get_element(ResourceId id);
  void add_loose_element(Element* element);
  // Drops an element from the open context's loose list (an element whose construction failed
  // after it was listed); nothing when no context is open.
  static void forget_loose_element(Element* element);
  void queue_element_update(ResourceId id);
  void queue_set_text(Element* element, std::string text);
  void process_updates();
  // Updates or texts queued for the next process_updates. Any thread; not while another thread
  // has the context open without the UI mutex held by the caller.
  bool has_pending_updates() const;
  Element* find_wrapped_element();

private:
  ContextData* checked_open(ContextErrorType without_open, ContextErrorType wrong);
};

struct PendingText {
  std::string text;
  ResourceId id;
};

struct ContextData {
  ContextData(engine::Document* document);
  std::mutex mutex;
  SlotMap<std::unique_ptr<Style>> resources;
  engine::Document* document;
  Document root;
  Element* autofocus_element = nullptr;
  std::vector<Element*> loose_elements;
  std::unordered_set<ResourceId> pending_updates;
  std::vector<PendingText> pending_texts;
  bool captures_input = true;
  bool captures_mouse = true;
};

ContextId create_context();
ContextId get_current_context();
// Whether the calling thread has a UI context open.
bool has_open_context();
void destroy_all_contexts();
ContextId get_context_from_document(const engine::Document* document);

// Builds the base style sheet (the generated base styles, then the file's rules) and makes
// every document created from now on combine it into its own sheet.
void load_base_styles(const std::filesystem::path& path);
std::shared_ptr<const engine::StyleSheet> get_base_style_sheet();

}  // namespace tarvoui

// Contexts are used together with the runtime that shows them (engine context, UI mutex,
// message box); included last because the runtime's records hold ContextIds.
#include "tarvoui/ui_runtime.hpp"
