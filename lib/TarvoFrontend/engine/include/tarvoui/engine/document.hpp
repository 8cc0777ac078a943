#pragma once
// A document: the root element ("body") of one part of the UI inside a context, with its
// style sheet, its base path for relative sources, and its shown/hidden state.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tarvoui/engine/element.hpp"
#include "tarvoui/engine/style_sheet.hpp"

namespace tarvoui::engine {

class Document final : public Element {
public:
  explicit Document(Context* context, std::string tag = "body");
  ~Document() override;
  bool is_document() const override { return true; }

  Context* owner_context() const { return context_; }

  // Element creation through the registered element kinds.
  std::unique_ptr<Element> create_element(std::string_view tag) const;
  std::unique_ptr<TextElement> create_text_node(std::string text) const;

  // The header: its source path anchors relative paths (images, icons).
  void process_header(std::string_view source) { source_ = source; }
  const std::string& source() const { return source_; }
  // A relative path joined to the directory of the source; absolute paths, and sources
  // beginning with "?" (handed to the texture loader as they are), come back unchanged.
  std::string resolve_path(std::string_view path) const;

  void set_style_sheet(std::shared_ptr<const StyleSheet> sheet);
  const std::shared_ptr<const StyleSheet>& style_sheet() const { return sheet_; }

  // Shown documents are styled, laid out and drawn; hidden ones are skipped.
  void show();
  void hide();
  bool is_shown() const { return shown_; }
  void pull_to_front();
  void push_to_back();

  Element* get_element_by_id(std::string_view id) { return find_by_id(id); }

  // Dirty state (set by element changes, cleared by the context's update).
  // A new cascade of the whole document and a layout (a new sheet, a new dp ratio).
  void mark_style_dirty() { style_dirty_ = restyle_all_ = true; layout_dirty_ = true; }
  // A new cascade of the marked elements; layout runs after it only if a value that
  // layout reads changed.
  void mark_restyle() { style_dirty_ = true; }
  void mark_layout_dirty() { layout_dirty_ = true; }
  bool style_dirty() const { return style_dirty_; }
  bool restyle_all() const { return restyle_all_; }
  bool layout_dirty() const { return layout_dirty_; }
  void clear_dirty() { style_dirty_ = restyle_all_ = layout_dirty_ = false; }

  // Elements marked for a new cascade since the last one, so that the cascade reaches them
  // without walking the document. Elements that leave the document are taken out.
  void list_for_restyle(Element* e);
  void unlist_subtree(Element* e);
  std::vector<Element*> take_restyle_list();

private:
  Context* context_;
  std::string source_;
  std::shared_ptr<const StyleSheet> sheet_;
  bool shown_ = false;
  bool style_dirty_ = true;
  bool restyle_all_ = true;
  bool layout_dirty_ = true;
  std::vector<Element*> restyle_list_;
};

// Runs for every document a context creates, before it is handed out; used to give each
// document the application's base style sheet. Returns a handle for removal.
using DocumentLoadHook = std::function<void(Document&)>;
int add_document_load_hook(DocumentLoadHook hook);
void remove_document_load_hook(int handle);

}  // namespace tarvoui::engine
