/*
 * Holds what belongs to a whole document: its style sheet, the elements waiting for a restyle, its
 * shown state and the source that relative paths start from. Elements enter the restyle list
 * through list_for_restyle and leave it when the list is taken or their subtree is removed. The
 * load hooks are process-wide and run for each document a Context creates.
 */
#include "tarvoui/engine/document.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/factory.hpp"

namespace tarvoui::engine {

Document::Document(Context* context, std::string tag) : Element(std::move(tag)), context_(context) {
  // Never null from here on, as set_style_sheet also swaps null for an empty sheet; Context
  // dereferences it to combine rules.
  sheet_ = std::make_shared<StyleSheet>();
}

Document::~Document() = default;

std::unique_ptr<Element> Document::create_element(std::string_view tag) const { return make_element(tag); }

std::unique_ptr<TextElement> Document::create_text_node(std::string text) const {
  return std::make_unique<TextElement>(std::move(text));
}

std::string Document::resolve_path(std::string_view path) const {
  if (path.empty() || path[0] == '?' || path[0] == '/' || path.find("://") != std::string_view::npos) return std::string(path);
  const auto slash = source_.find_last_of('/');
  if (slash == std::string::npos) return std::string(path);
  // With the source ui/menu/main.html, icon.png becomes ui/menu/icon.png.
  return source_.substr(0, slash + 1) + std::string(path);
}

void Document::set_style_sheet(std::shared_ptr<const StyleSheet> sheet) {
  sheet_ = sheet ? std::move(sheet) : std::make_shared<StyleSheet>();
  mark_style_dirty();
}

void Document::list_for_restyle(Element* e) {
  if (e->restyle_listed_ || e == this) return;
  e->restyle_listed_ = true;
  // The flag set above keeps duplicates out without a search of the list.
  restyle_list_.push_back(e);
}

// The list holds raw pointers, so a removed subtree must leave it before the caller can destroy
// that subtree.
void Document::unlist_subtree(Element* e) {
  if (e->restyle_listed_) {
    e->restyle_listed_ = false;
    std::erase(restyle_list_, e);
  }
  for (const auto& c : e->all_children()) unlist_subtree(c.get());
}

std::vector<Element*> Document::take_restyle_list() {
  std::vector<Element*> out;
  out.swap(restyle_list_);
  // Cleared so that an element dirtied later can be listed again.
  for (Element* e : out) e->restyle_listed_ = false;
  return out;
}

void Document::show() {
  if (shown_) return;
  shown_ = true;
  mark_style_dirty();
}

void Document::hide() { shown_ = false; }

void Document::pull_to_front() {
  if (context_) context_->pull_to_front(this);
}

void Document::push_to_back() {
  if (context_) context_->push_to_back(this);
}

namespace {
struct Hooks {
  std::mutex mutex;
  int next = 1;
  std::map<int, DocumentLoadHook> hooks;
};
Hooks& hooks() {
  static Hooks h;
  return h;
}
}  // namespace

int add_document_load_hook(DocumentLoadHook hook) {
  auto& h = hooks();
  std::lock_guard lock(h.mutex);
  const int id = h.next++;
  h.hooks.emplace(id, std::move(hook));
  return id;
}

void remove_document_load_hook(int handle) {
  auto& h = hooks();
  std::lock_guard lock(h.mutex);
  h.hooks.erase(handle);
}

// Used by Context when it creates a document.
void run_document_load_hooks(Document& d) {
  std::vector<DocumentLoadHook> copy;
  {
    auto& h = hooks();
    std::lock_guard lock(h.mutex);
    for (auto& [k, v] : h.hooks) copy.push_back(v);
  }
  // Runs on a copy with the lock released, so a hook may add or remove hooks; the map's rising ids
  // give registration order.
  for (auto& f : copy) f(d);
}

}  // namespace tarvoui::engine
