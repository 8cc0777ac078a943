#include "tarvoui/ui_context.hpp"

#include <array>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "ostrel/error.hpp"
#include "tarvo/folders.hpp"
#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/events.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {
namespace {

constexpr std::array<std::string_view, 21> error_texts = {
    "Attempted to open a UI context without closing another UI context",
    "Attempted to open an invalid UI context",
    "Attempted to close a UI context without one being open",
    "Attempted to close a different UI context than the one that's open",
    "Attempted to destroy an invalid UI element",
    "Attempted to get the current UI context with no UI context open",
    "Attempted to create a UI resource with no open UI context",
    "Attempted to create a UI resource in a different UI context than the one that's open",
    "Attempted to update a UI element with no open UI context",
    "Attempted to update a UI element in a different UI context than the one that's open",
    "Attempted to set the text of a UI element with no open UI context",
    "Attempted to set the text of a UI element in a different UI context than the one that's open",
    "Attempted to get a UI resource with no open UI context",
    "Failed to get a UI resource from the current open UI context",
    "Attempted to destroy a UI resource with no open UI context",
    "Attempted to destroy a UI resource in a different UI context than the one that's open",
    "Attempted to destroy a UI resource that doesn't exist in the current context",
    "Attempted to get the document of an invalid UI context",
    "Attempted to get the autofocus element of an invalid UI context",
    "Attempted to set the autofocus element of an invalid UI context",
    "Internal error in UI context",
};

struct ContextTable {
  std::recursive_mutex mutex;
  SlotMap<ContextData> contexts;
  std::unordered_map<const engine::Document*, std::uint32_t> documents;
};
ContextTable& table() {
  // Kept until the process is gone: a program that ends without the UI's shutdown hook (exit
  // from another thread, a lost X connection) would otherwise destroy elements at static
  // destruction, with no context open and the engine perhaps already gone.
  static ContextTable& t = *new ContextTable;
  return t;
}

// Documents of contexts made while no engine context exists.
engine::Document* placeholder_document() {
  static engine::Document document(nullptr, "");
  return &document;
}

std::shared_ptr<engine::StyleSheet> base_sheet;
int base_hook = -1;

thread_local ContextData* open_context = nullptr;
thread_local std::uint32_t open_context_id = handle_none;

ContextData* lookup(std::uint32_t id) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  return t.contexts.get(id);
}

}  // namespace

std::string_view context_error_text(std::uint32_t code) {
  return code < error_texts.size() ? error_texts[code] : std::string_view("Unknown UI context error");
}

void context_error(ContextErrorType code) {
  std::string text = "Fatal error in mod - ";
  text += context_error_text(static_cast<std::uint32_t>(code));
  text += ".";
  message_box(text);
  ostrel::exit_with_status("lib/TarvoFrontend/tarvoui/src/core/ui_context", 176, "context_error", 1);
}

ContextData::ContextData(engine::Document* doc) : document(doc), root(ResourceId{0}, doc) {}

namespace {

// Lock order: the UI mutex, then a context's mutex, then the context table's (a leaf). The UI frame
// opens contexts with the UI mutex held, so a context is always opened under it: a console thread
// that works on an open context and calls something taking the UI mutex can then never wait on a
// frame that waits on that context.
void lock_context(ContextData* data) {
  get_ui_mutex().lock();
  data->mutex.lock();
}

void unlock_context(ContextData* data) {
  data->mutex.unlock();
  get_ui_mutex().unlock();
}

}  // namespace

ContextId create_context() {
  engine::Document* doc = create_empty_rml_document();
  const bool real = doc != nullptr;
  if (!real) doc = placeholder_document();
  ContextId id;
  {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    const std::uint32_t key = t.contexts.insert(doc);
    if (key == handle_none) context_error(ContextErrorType::InternalError);
    ContextData* data = t.contexts.get(key);
    const std::uint32_t root_key = data->resources.insert(nullptr);
    if (root_key == handle_none) context_error(ContextErrorType::InternalError);
    data->root.set_resource_id(ResourceId{root_key});
    *data->resources.get(root_key) = std::make_unique<Element>(ResourceId{root_key}, static_cast<engine::Element*>(doc));
    if (real) t.documents[doc] = key;
    id.slot_id = key;
  }
  id.open();
  // Relative sources resolve against the folder of the header's source, so the path must
  // end in a separator.
  const std::u8string assets = tarvo::get_assets_path("").u8string();
  std::string source(assets.begin(), assets.end());
  if (source.empty() || source.back() != '/') source += '/';
  doc->process_header(source);
  id.close();
  doc->hide();
  return id;
}

void ContextId::open() {
  if (open_context != nullptr) context_error(ContextErrorType::OpenWithoutClose);
  ContextData* data = lookup(slot_id);
  if (data == nullptr) context_error(ContextErrorType::OpenInvalid);
  lock_context(data);
  open_context = data;
  open_context_id = slot_id;
}

void ContextId::close() {
  if (open_context == nullptr) context_error(ContextErrorType::CloseWithoutOpen);
  if (open_context_id != slot_id) context_error(ContextErrorType::CloseWrongContext);
  ContextData* data = open_context;
  open_context = nullptr;
  open_context_id = handle_none;
  unlock_context(data);
  // Worked on outside the frame (by the main thread, a mod, an input handler): the next frame
  // shows it. The frame draws what it changed itself.
  if (context_close_requests_frame()) request_ui_frame();
}

bool ContextId::has_pending_updates() const {
  ContextData* data = lookup(slot_id);
  if (data == nullptr) return false;
  std::unique_lock<std::mutex> lock;
  if (open_context != data) lock = std::unique_lock(data->mutex);
  return !data->pending_updates.empty() || !data->pending_texts.empty();
}

bool ContextId::open_if_not_open() {
  if (open_context != nullptr && open_context_id == slot_id) return false;
  open();
  return true;
}

ContextId ContextId::close_current() {
  if (open_context == nullptr) return ContextId{};
  ContextId id{open_context_id};
  id.close();
  return id;
}

bool ContextId::holds_resource(ResourceId id) const {
  ContextData* data = lookup(slot_id);
  if (data == nullptr) return false;
  // The context's mutex alone (no UI mutex): nothing waits for the UI mutex while holding a
  // context's, so this cannot deadlock with a frame that holds the UI mutex and opens it.
  std::unique_lock<std::mutex> lock;
  if (open_context != data) lock = std::unique_lock(data->mutex);
  const std::unique_ptr<Style>* slot = data->resources.get(id.id);
  return slot != nullptr && *slot != nullptr;
}

bool has_open_context() { return open_context != nullptr; }

ContextId get_current_context() {
  if (open_context == nullptr) context_error(ContextErrorType::GetCurrentWithoutOpen);
  return ContextId{open_context_id};
}

ContextId get_context_from_document(const engine::Document* document) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.documents.find(document);
  return it == t.documents.end() ? ContextId{} : ContextId{it->second};
}

Document* ContextId::get_root_element() {
  ContextData* data = lookup(slot_id);
  if (data == nullptr) context_error(ContextErrorType::GetDocumentInvalid);
  return &data->root;
}
engine::Document* ContextId::get_document() {
  ContextData* data = lookup(slot_id);
  if (data == nullptr) context_error(ContextErrorType::GetDocumentInvalid);
  return data->document;
}
Element* ContextId::get_autofocus_element() {
  ContextData* data = lookup(slot_id);
  if (data == nullptr) context_error(ContextErrorType::GetAutofocusInvalid);
  return data->autofocus_element;
}
void ContextId::set_autofocus_element(Element* element) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ContextData* data = t.contexts.get(slot_id);
  if (data == nullptr) context_error(ContextErrorType::SetAutofocusInvalid);
  data->autofocus_element = element;
}
Element* ContextId::get_remembered_focus_element() {
  ContextData* data = lookup(slot_id);
  if (data == nullptr) context_error(ContextErrorType::GetDocumentInvalid);
  return data->root.get_remembered_focus();
}
bool ContextId::captures_input() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ContextData* data = t.contexts.get(slot_id);
  return data != nullptr && data->captures_input;
}
bool ContextId::captures_mouse() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ContextData* data = t.contexts.get(slot_id);
  return data != nullptr && data->captures_mouse;
}
void ContextId::set_captures_input(bool captures) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  if (ContextData* data = t.contexts.get(slot_id)) data->captures_input = captures;
}
void ContextId::set_captures_mouse(bool captures) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  if (ContextData* data = t.contexts.get(slot_id)) data->captures_mouse = captures;
}

ContextData* ContextId::checked_open(ContextErrorType without_open, ContextErrorType wrong) {
  if (open_context == nullptr) context_error(without_open);
  if (open_context_id != slot_id) context_error(wrong);
  return open_context;
}

ResourceId ContextId::check_create(bool is_element) {
  ContextData* data = checked_open(ContextErrorType::CreateWithoutOpen, ContextErrorType::CreateInWrongContext);
  std::uint32_t key = data->resources.insert(nullptr);
  if (key == handle_none) context_error(ContextErrorType::InternalError);
  if (is_element) key = (key | handle_element_flag) & 0x7FFFFFFF;
  return ResourceId{key};
}

Style* ContextId::add_resource(ResourceId id, std::unique_ptr<Style> resource) {
  ContextData* data = checked_open(ContextErrorType::CreateWithoutOpen, ContextErrorType::CreateInWrongContext);
  std::unique_ptr<Style>* slot = data->resources.get(id.id);
  // The slot was reserved by check_create; a handle that names nothing here is misuse.
  if (slot == nullptr) context_error(ContextErrorType::InternalError);
  const bool element = resource->is_element();
  std::unique_ptr<Style> old = std::exchange(*slot, std::move(resource));
  old.reset();
  Style* stored = data->resources.get(id.id)->get();
  if (element) {
    auto* e = static_cast<Element*>(stored);
    e->set_id(std::string(e->get_type_name()) + "-" + std::to_string(id.id));
    data->pending_updates.insert(id);
  }
  return stored;
}

Style* ContextId::create_style() {
  const ResourceId id = check_create(false);
  return add_resource(id, std::make_unique<Style>(id));
}

void ContextId::destroy_resource(Element* element) {
  if (ContextData* data = lookup(slot_id)) data->root.on_element_destroyed(element);
  ContextData* data = checked_open(ContextErrorType::DestroyWithoutOpen, ContextErrorType::DestroyInWrongContext);
  const ResourceId id = element->get_resource_id();
  std::unique_ptr<Style>* slot = data->resources.get(id.id);
  if (slot == nullptr || slot->get() != element) context_error(ContextErrorType::DestroyMissing);
  // A destroyed element leaves the loose list, so that shutdown never touches it again.
  std::erase(data->loose_elements, element);
  if (data->autofocus_element == element) data->autofocus_element = nullptr;
  data->resources.erase(id.id);
}

Style* ContextId::get_resource(ResourceId id) {
  if (open_context == nullptr) context_error(ContextErrorType::GetResourceWithoutOpen);
  std::unique_ptr<Style>* slot = open_context->resources.get(id.id);
  if (slot == nullptr || *slot == nullptr) context_error(ContextErrorType::GetResourceFailed);
  return slot->get();
}

Element* ContextId::get_element(ResourceId id) { return static_cast<Element*>(get_resource(id)); }

void ContextId::add_loose_element(Element* element) {
  ContextData* data = checked_open(ContextErrorType::CreateWithoutOpen, ContextErrorType::CreateInWrongContext);
  data->loose_elements.push_back(element);
}

void ContextId::forget_loose_element(Element* element) {
  if (open_context != nullptr) std::erase(open_context->loose_elements, element);
}

void ContextId::queue_element_update(ResourceId id) {
  ContextData* data = checked_open(ContextErrorType::UpdateWithoutOpen, ContextErrorType::UpdateInWrongContext);
  if (data->resources.valid(id.id) || id == data->root.get_resource_id()) data->pending_updates.insert(id);
  else context_error(ContextErrorType::UpdateInWrongContext);
}

void ContextId::queue_set_text(Element* element, std::string text) {
  ContextData* data = checked_open(ContextErrorType::SetTextWithoutOpen, ContextErrorType::SetTextInWrongContext);
  data->pending_texts.push_back({std::move(text), element->get_resource_id()});
}

void ContextId::process_updates() {
  if (open_context == nullptr || open_context_id != slot_id) context_error(ContextErrorType::InternalError);
  ContextData* data = open_context;
  auto updates = std::exchange(data->pending_updates, {});
  for (const ResourceId& id : updates) {
    if (id == data->root.get_resource_id()) {
      data->root.handle_event(Event::update());
    } else if (id.id >= handle_element_flag && id.is_element_handle()) {
      std::unique_ptr<Style>* slot = data->resources.get(id.id);
      if (slot != nullptr && *slot != nullptr) static_cast<Element*>(slot->get())->handle_event(Event::update());
    }
  }
  auto texts = std::exchange(data->pending_texts, {});
  for (const PendingText& t : texts) {
    std::unique_ptr<Style>* slot = data->resources.get(t.id.id);
    if (slot == nullptr || *slot == nullptr || !(*slot)->is_element()) continue;
    if (engine::Element* base = static_cast<Element*>(slot->get())->base()) base->set_inner_markup(t.text);
  }
}

Element* ContextId::find_wrapped_element() {
  ContextData* data = checked_open(ContextErrorType::CreateWithoutOpen, ContextErrorType::CreateInWrongContext);
  engine::Context* ctx = data->document != nullptr ? data->document->owner_context() : nullptr;
  if (ctx == nullptr) return nullptr;
  engine::Element* focus = ctx->focus_element();
  // Only elements with an id are matched; the document itself carries none.
  if (focus == nullptr || focus->id().empty()) return nullptr;
  Element* found = nullptr;
  data->resources.for_each([&](std::uint32_t, std::unique_ptr<Style>& r) {
    if (found == nullptr && r != nullptr && r->is_element()) {
      auto* e = static_cast<Element*>(r.get());
      if (e->get_id() == focus->id()) found = e;
    }
  });
  return found;
}

// The context-table mutex is only ever taken inside a context's own mutex (lookups made while a
// context is open), never around it: the live records are listed under the table mutex, each is
// then locked (after the UI mutex, as every opening) with the table released, and the table is
// locked again to drop them all. Records
// stay at their address until then, and only this function removes them.
void destroy_all_contexts() {
  hide_all_contexts();
  auto& t = table();
  std::vector<std::pair<std::uint32_t, ContextData*>> live;
  {
    std::lock_guard lock(t.mutex);
    t.contexts.for_each([&](std::uint32_t key, ContextData& data) { live.emplace_back(key, &data); });
  }
  for (auto [key, data] : live) {
    lock_context(data);
    open_context = data;
    open_context_id = key;
    data->root.clear_children();
    while (!data->loose_elements.empty()) {
      Element* e = data->loose_elements.front();
      data->loose_elements.erase(data->loose_elements.begin());
      if (!data->resources.erase(e->get_resource_id().id)) context_error(ContextErrorType::DestroyMissing);
    }
    open_context = nullptr;
    open_context_id = handle_none;
    unlock_context(data);
  }
  // Remaining resources are destroyed with each record; elements among them need the
  // record's context open while their children go.
  for (auto [key, data] : live) {
    lock_context(data);
    open_context = data;
    open_context_id = key;
    data->pending_texts.clear();
    data->pending_updates.clear();
    data->resources.clear();
    open_context = nullptr;
    open_context_id = handle_none;
    unlock_context(data);
  }
  std::lock_guard lock(t.mutex);
  t.contexts.clear();
  t.documents.clear();
}

void load_base_styles(const std::filesystem::path& path) {
  register_theme_color_keywords();
  auto sheet = engine::StyleSheet::parse(get_base_stylesheet(), "tarvoui base styles");
  std::string text;
  if (std::ifstream file(path); file) {
    std::ostringstream buffer;
    buffer << file.rdbuf();
    text = buffer.str();
  } else {
    message_box("Could not read the UI style sheet " + path.string() + "; using the base styles only");
  }
  sheet->merge(*engine::StyleSheet::parse(text, path.string()));
  base_sheet = sheet;
  if (base_hook < 0) {
    base_hook = engine::add_document_load_hook([](engine::Document& document) {
      std::shared_ptr<const engine::StyleSheet> base = base_sheet;
      if (!base) return;
      if (const auto& own = document.style_sheet()) document.set_style_sheet(own->combine(*base));
      else document.set_style_sheet(engine::StyleSheet().combine(*base));
    });
  }
}

std::shared_ptr<const engine::StyleSheet> get_base_style_sheet() { return base_sheet; }

}  // namespace tarvoui
