#pragma once
// A context: a named surface of a given size holding documents in z-order (back to
// front). update() restyles and lays out every shown document that changed.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/font_metrics.hpp"

namespace tarvoui::engine {

class Context {
public:
  Context(std::string name, Vector2f dimensions);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const std::string& name() const { return name_; }

  void set_dimensions(Vector2f d);
  Vector2f dimensions() const { return dimensions_; }
  // Pixels per dp (the UI uses window height / 1080, or width / 1440 when that is less).
  void set_density_independent_pixel_ratio(float ratio);
  float density_independent_pixel_ratio() const { return dp_ratio_; }

  // Font measurement for layout; not owned. Defaults to a shared FixedFontMetrics.
  void set_font_metrics(FontMetrics* metrics);
  FontMetrics& font_metrics() const { return *metrics_; }

  // A new empty document (hidden), after the document-load hooks have run on it.
  Document* create_document(std::string_view tag = "body");
  // A document from markup: its inner markup, with <style> blocks parsed into its
  // sheet (combined after any sheet the load hooks set).
  Document* load_document_from_markup(std::string_view markup, std::string_view source = {});
  void unload_document(Document* document);
  std::size_t document_count() const { return documents_.size(); }
  // Back to front.
  Document* document(std::size_t index) const { return documents_[index].get(); }
  void pull_to_front(Document* d);
  void push_to_back(Document* d);

  // Restyles and lays out shown documents that changed since the last update.
  void update();
  // Forces a full restyle and layout of every shown document on the next update.
  void invalidate_all();

  // Input state kept here for the event area.
  Element* focus_element() const { return focus_; }
  void set_focus_element(Element* e) { focus_ = e; }
  Element* hover_element() const { return hover_; }
  void set_hover_element(Element* e) { hover_ = e; }
  // Called by elements leaving the tree so that no pointer dangles.
  void on_element_removed(Element* e);
  // An element whose scroll offset moves smoothly; update() steps it.
  void add_smooth_scroll(Element* e);
  // Whether a smooth scroll is still under way (update() moves it on).
  bool has_smooth_scrolls() const { return !smooth_scrolls_.empty(); }

  // Per-context data of other engine areas.
  ElementExtension* extension(ExtensionSlot slot) const { return ext_[static_cast<int>(slot)].get(); }
  void set_extension(ExtensionSlot slot, std::unique_ptr<ElementExtension> e) {
    ext_[static_cast<int>(slot)] = std::move(e);
  }

private:
  std::string name_;
  Vector2f dimensions_;
  float dp_ratio_ = 1.0f;
  FontMetrics* metrics_;
  std::vector<std::unique_ptr<Document>> documents_;
  Element* focus_ = nullptr;
  Element* hover_ = nullptr;
  std::vector<Element*> smooth_scrolls_;
  std::unique_ptr<ElementExtension> ext_[static_cast<int>(ExtensionSlot::Count)];
};

}  // namespace tarvoui::engine
