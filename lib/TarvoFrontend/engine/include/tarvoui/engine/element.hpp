#pragma once
// The element tree. An element owns its children; internal children (the parts of a
// select, scroll bars) are owned the same way but are not part of the document's markup.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvoui/engine/computed.hpp"
#include "tarvoui/engine/fwd.hpp"
#include "tarvoui/engine/geometry.hpp"
#include "tarvoui/engine/property.hpp"

namespace tarvoui::engine {

// Which rectangle of a box a query means.
enum class BoxArea : std::uint8_t { Margin, Border, Padding, Content };

// The result of layout for one element. offset is the border box's top-left corner
// relative to the parent's border box, before the parent's scrolling and before any
// transform; size is the border-box size.
struct LayoutBox {
  Vector2f offset;
  Vector2f size;
  Edges margin, border, padding;

  Vector2f content_size() const {
    return {size.x - border.horizontal() - padding.horizontal(), size.y - border.vertical() - padding.vertical()};
  }
  // Top-left of an area relative to the border box's top-left.
  Vector2f area_offset(BoxArea area) const;
  Vector2f area_size(BoxArea area) const;
};

// Scrolling state of an element whose overflow is not visible.
struct ScrollState {
  Vector2f offset;          // current scroll position (0 = top/left)
  Vector2f content_extent;  // size of the scrolled content, padding included
  bool vertical_bar = false;
  bool horizontal_bar = false;
  float bar_width = 0.0f;   // width of the vertical bar when shown
  float bar_height = 0.0f;  // height of the horizontal bar when shown
  bool smooth = false;      // moving towards smooth_target, a step per context update
  Vector2f smooth_target;
};

// Per-element data that other engine areas (events, painting) attach.
struct ElementExtension {
  virtual ~ElementExtension() = default;
};
enum class ExtensionSlot : std::uint8_t { Events = 0, Paint = 1, Widget = 2, Count };

// The extension of type T in `slot` of an element or a context, made on first use. The slot
// must hold a T or nothing.
template <class T, class Holder>
T& extension_of(Holder& holder, ExtensionSlot slot) {
  auto* ext = static_cast<T*>(holder.extension(slot));
  if (!ext) {
    auto fresh = std::make_unique<T>();
    ext = fresh.get();
    holder.set_extension(slot, std::move(fresh));
  }
  return *ext;
}

class Element {
public:
  explicit Element(std::string tag);
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // --- Identity -------------------------------------------------------------------------
  const std::string& tag() const { return tag_; }
  const std::string& id() const { return id_; }
  void set_id(std::string_view id);  // also the "id" attribute
  virtual bool is_text() const { return false; }
  virtual bool is_document() const { return false; }

  // --- Tree -------------------------------------------------------------------------------
  Element* parent() const { return parent_; }
  // The document this element is in (walks up), or null while detached.
  Document* owner_document() const;
  Context* context() const;
  // Children in order. dom_only leaves out internal children.
  std::size_t child_count(bool dom_only = true) const;
  Element* child(std::size_t index, bool dom_only = true) const;
  const std::vector<std::unique_ptr<Element>>& all_children() const { return children_; }
  bool is_internal() const { return internal_; }

  // Takes ownership and answers the raw pointer. An internal child is kept after the
  // DOM children and is skipped by markup, child counts and id lookups.
  Element* append_child(std::unique_ptr<Element> child, bool internal = false);
  Element* insert_before(std::unique_ptr<Element> child, Element* before);
  // Detaches and hands back ownership; null when child is not a child of this element.
  std::unique_ptr<Element> remove_child(Element* child);
  void remove_all_children(bool include_internal = false);
  // First descendant (DOM only, depth first) with this id, or null.
  Element* find_by_id(std::string_view id);
  void find_by_tag(std::string_view tag, std::vector<Element*>& out);
  bool is_ancestor_of(const Element* other) const;

  // --- Attributes -------------------------------------------------------------------------
  void set_attribute(std::string_view name, std::string_view value);
  void remove_attribute(std::string_view name);
  const std::string* get_attribute(std::string_view name) const;
  bool has_attribute(std::string_view name) const { return get_attribute(name) != nullptr; }
  const std::vector<std::pair<std::string, std::string>>& attributes() const { return attributes_; }

  // Classes (kept in step with the "class" attribute).
  void set_class(std::string_view name, bool on);
  bool is_class_set(std::string_view name) const;
  const std::vector<std::string>& classes() const { return classes_; }

  // Pseudo-classes such as hover, active, focus, checked, disabled.
  void set_pseudo_class(std::string_view name, bool on);
  bool is_pseudo_class_set(std::string_view name) const;
  const std::vector<std::string>& pseudo_classes() const { return pseudo_classes_; }

  // --- Local (inline) properties ---------------------------------------------------------
  void set_property(PropertyId id, const Property& property);
  // Parses a declaration (shorthands included); false when invalid, nothing changes then.
  bool set_property(std::string_view name, std::string_view value);
  void remove_property(PropertyId id);
  bool remove_property(std::string_view name);
  const Property* get_local_property(PropertyId id) const;
  const std::vector<std::pair<PropertyId, Property>>& local_properties() const { return local_; }

  // Values after the cascade (valid after the owning context's update).
  const ComputedValues& computed() const { return computed_; }

  // --- Inner markup ------------------------------------------------------------------------
  // Replaces the DOM children with the parsed fragment (text, entities, <br/>, elements).
  void set_inner_markup(std::string_view markup);
  std::string inner_markup() const;
  // Concatenated text of all descendant text nodes.
  std::string text_content() const;

  // --- Geometry (valid after layout) ---------------------------------------------------------
  const LayoutBox& box() const { return box_; }
  LayoutBox& box_mutable() { return box_; }
  // Absolute position of an area (document coordinates, scrolling applied, transforms not).
  Vector2f absolute_offset(BoxArea area = BoxArea::Border) const;
  float absolute_left() const { return absolute_offset().x; }
  float absolute_top() const { return absolute_offset().y; }
  // The nearest positioned ancestor (or the document) that offsets are relative to.
  Element* offset_parent() const;
  float offset_left() const;
  float offset_top() const;
  float offset_width() const { return box_.size.x; }
  float offset_height() const { return box_.size.y; }
  // Padding box minus scroll bars.
  float client_width() const;
  float client_height() const;

  // Scrolling (for overflow other than visible; clamped to the scrollable range).
  const ScrollState& scroll() const { return scroll_; }
  ScrollState& scroll_mutable() { return scroll_; }
  float scroll_left() const { return scroll_.offset.x; }
  float scroll_top() const { return scroll_.offset.y; }
  // Setting an offset stops a smooth scroll.
  void set_scroll_left(float v);
  void set_scroll_top(float v);
  // Moves the offset (clamped) without touching a smooth scroll in progress.
  void move_scroll(Vector2f offset);
  float scroll_width() const;
  float scroll_height() const;
  // Scrolls every scrolling ancestor the least amount that shows this element; smooth
  // scrolling moves a part of the way at each update of the context.
  void scroll_into_view_nearest(bool smooth = false);

  // The element's own transform (around its border-box centre), identity when none.
  Matrix2D local_transform() const;
  // From this element's coordinate space (absolute, untransformed) to the screen,
  // combining the transforms of this element and all its ancestors.
  Matrix2D accumulated_transform() const;

  // Displayed (itself and every ancestor has a display other than none) and visible.
  bool is_visible() const;

  // --- Hooks for element kinds ---------------------------------------------------------------
  // Called after attributes change, with the names that changed.
  virtual void on_attribute_change(const std::vector<std::string>& names) {}
  // A replaced element (image, icon) answers its intrinsic size in pixels.
  virtual bool intrinsic_size(Vector2f& size) const { return false; }
  // Called by the context's update before styles are computed, once per update, on the
  // elements that asked for it with request_updates (the update skips subtrees without any).
  virtual void on_update() {}
  // Called after this element has been laid out.
  virtual void on_layout() {}
  virtual void on_child_added(Element* child) {}
  virtual void on_child_removed(Element* child) {}

  // Extension data kept for other engine areas.
  ElementExtension* extension(ExtensionSlot slot) const { return ext_[static_cast<int>(slot)].get(); }
  void set_extension(ExtensionSlot slot, std::unique_ptr<ElementExtension> e) {
    ext_[static_cast<int>(slot)] = std::move(e);
  }

  // --- Engine internals (used by styling and layout) ---------------------------------------
  ComputedValues& computed_mutable() { return computed_; }
  // This element and its subtree need a new cascade, and the document a new layout
  // (dirty_style), just the cascade (dirty_restyle: layout follows only when a value that
  // layout reads changed), or only a layout (dirty_layout). Only the marked subtrees are
  // styled again: selectors look at ancestors only, so nothing else can change.
  void dirty_style();
  void dirty_layout();
  void dirty_restyle();
  bool needs_restyle() const { return restyle_; }
  void clear_restyle() { restyle_ = false; }
  // Elements of this subtree (itself included) that asked for on_update.
  std::size_t update_subtree_count() const { return update_subtree_count_; }
  bool wants_updates() const { return wants_updates_; }

protected:
  virtual void on_document_changed() {}
  // Asks for on_update at every update of the context (once; element kinds call it when made).
  void request_updates();

private:
  friend class Document;
  void set_parent(Element* p, bool internal);
  void sync_classes_from_attribute();
  void add_update_count(std::ptrdiff_t delta);

  std::string tag_;
  std::string id_;
  Element* parent_ = nullptr;
  bool internal_ = false;
  bool restyle_ = true;
  bool restyle_listed_ = false;  // in its document's restyle list
  bool wants_updates_ = false;
  std::size_t update_subtree_count_ = 0;
  std::size_t dom_child_count_ = 0;
  std::vector<std::unique_ptr<Element>> children_;  // DOM children first, then internal
  std::vector<std::pair<std::string, std::string>> attributes_;
  std::vector<std::string> classes_;
  std::vector<std::string> pseudo_classes_;
  std::vector<std::pair<PropertyId, Property>> local_;  // sorted by id
  ComputedValues computed_;
  LayoutBox box_;
  ScrollState scroll_;
  std::unique_ptr<ElementExtension> ext_[static_cast<int>(ExtensionSlot::Count)];
};

// One laid-out line of a text node.
struct TextLine {
  std::string text;    // after white-space handling and text-transform
  Vector2f position;   // top-left of the line's glyphs relative to the text node's border box
  float width = 0.0f;
  float baseline = 0.0f;  // distance from position.y to the baseline
};

// A run of text. Its computed values are inherited from its parent.
class TextElement final : public Element {
public:
  explicit TextElement(std::string text);
  bool is_text() const override { return true; }
  const std::string& text() const { return text_; }
  void set_text(std::string text);
  // Set by layout.
  const std::vector<TextLine>& lines() const { return lines_; }
  std::vector<TextLine>& lines_mutable() { return lines_; }
  FontFaceHandle font_face() const { return face_; }
  void set_font_face(FontFaceHandle f) { face_ = f; }

private:
  std::string text_;
  std::vector<TextLine> lines_;
  FontFaceHandle face_ = 0;
};

}  // namespace tarvoui::engine
