/*
 * Implements the element tree: ownership of children, attributes and classes, local properties,
 * markup, geometry, scrolling and transforms. A parent owns its children in one vector, with the
 * ordinary ones first and the internal ones, such as scroll bars, after them. Changes do not
 * restyle or lay out at once; they set flags and list the element with its document, and
 * Context::update() does the work later. Geometry is read from the boxes of the last layout, and
 * absolute positions are found by walking up the parents. Removing an element also clears the raw
 * pointers that the context and the document hold to it.
 */
#include "tarvoui/engine/element.hpp"

#include <algorithm>
#include <cmath>

#include "tarvoui/engine/context.hpp"
#include "tarvoui/engine/document.hpp"
#include "tarvoui/engine/layout.hpp"
#include "tarvoui/engine/markup.hpp"
#include "tarvoui/engine/style_sheet.hpp"

namespace tarvoui::engine {

// Offsets are measured from the top left of the border box, so the margin area is negative: a left
// margin of 8 gives x = -8.
Vector2f LayoutBox::area_offset(BoxArea area) const {
  switch (area) {
    case BoxArea::Margin: return {-margin.left, -margin.top};
    case BoxArea::Border: return {0, 0};
    case BoxArea::Padding: return {border.left, border.top};
    case BoxArea::Content: return {border.left + padding.left, border.top + padding.top};
  }
  return {0, 0};
}

// size is the border box: 100 wide with margins of 10 and borders of 2 on both sides gives a
// margin area of 120 and a padding area of 96.
Vector2f LayoutBox::area_size(BoxArea area) const {
  switch (area) {
    case BoxArea::Margin: return {size.x + margin.horizontal(), size.y + margin.vertical()};
    case BoxArea::Border: return size;
    case BoxArea::Padding: return {size.x - border.horizontal(), size.y - border.vertical()};
    case BoxArea::Content: return content_size();
  }
  return size;
}

Element::Element(std::string tag) : tag_(std::move(tag)) {}

Element::~Element() {
  // Children go first so that their destructors still see a valid parent chain.
  while (!children_.empty()) children_.pop_back();
}

void Element::set_id(std::string_view id) { set_attribute("id", id); }

Document* Element::owner_document() const {
  const Element* e = this;
  while (e->parent_) e = e->parent_;
  // The root of a detached tree is no document, so callers get null and must allow for it.
  return e->is_document() ? static_cast<Document*>(const_cast<Element*>(e)) : nullptr;
}

Context* Element::context() const {
  Document* d = owner_document();
  return d ? d->owner_context() : nullptr;
}

std::size_t Element::child_count(bool dom_only) const { return dom_only ? dom_child_count_ : children_.size(); }

Element* Element::child(std::size_t index, bool dom_only) const {
  const std::size_t n = dom_only ? dom_child_count_ : children_.size();
  return index < n ? children_[index].get() : nullptr;
}

// Takes the subtree's update count off the old ancestors and adds it to the new ones, so a move
// keeps the totals right.
void Element::set_parent(Element* p, bool internal) {
  if (parent_ != nullptr && update_subtree_count_ != 0) parent_->add_update_count(-static_cast<std::ptrdiff_t>(update_subtree_count_));
  parent_ = p;
  internal_ = internal;
  if (parent_ != nullptr && update_subtree_count_ != 0) parent_->add_update_count(static_cast<std::ptrdiff_t>(update_subtree_count_));
}

// Changes this element and all its ancestors, so that update_subtree_count_ tells at the root of a
// subtree how many elements inside want updates.
void Element::add_update_count(std::ptrdiff_t delta) {
  for (Element* e = this; e != nullptr; e = e->parent_)
    e->update_subtree_count_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(e->update_subtree_count_) + delta);
}

void Element::request_updates() {
  // Counts an element once, however often it asks.
  if (wants_updates_) return;
  wants_updates_ = true;
  add_update_count(1);
}

Element* Element::append_child(std::unique_ptr<Element> child, bool internal) {
  if (!child) return nullptr;
  Element* raw = child.get();
  raw->set_parent(this, internal);
  if (internal) {
    children_.push_back(std::move(child));
  } else {
    // Goes in at the border between ordinary and internal children: appending c to a, b and a
    // scroll bar gives a, b, c, scroll bar. dom_child_count_ marks that border and must change
    // along with the vector.
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(dom_child_count_), std::move(child));
    ++dom_child_count_;
  }
  raw->dirty_style();  // only the new subtree needs styling; the rest needs a layout
  on_child_added(raw);
  return raw;
}

Element* Element::insert_before(std::unique_ptr<Element> child, Element* before) {
  if (!child) return nullptr;
  // Searches the ordinary children only, so an internal child given as the position counts as not
  // found and the new one is appended.
  auto it = std::find_if(children_.begin(), children_.begin() + static_cast<std::ptrdiff_t>(dom_child_count_),
                         [&](const auto& c) { return c.get() == before; });
  if (before == nullptr || it == children_.begin() + static_cast<std::ptrdiff_t>(dom_child_count_))
    return append_child(std::move(child));
  Element* raw = child.get();
  raw->set_parent(this, false);
  children_.insert(it, std::move(child));
  ++dom_child_count_;
  // Comes after set_parent, because the document is found through the parent chain; earlier, the
  // element could not be listed for a restyle.
  raw->dirty_style();
  on_child_added(raw);
  return raw;
}

namespace {
// Tells the context about the element and all its descendants, internal ones included, since
// focus, hover or a smooth scroll may point to any of them.
void forget_subtree(Context* ctx, Element* e) {
  if (!ctx) return;
  ctx->on_element_removed(e);
  for (const auto& c : e->all_children()) forget_subtree(ctx, c.get());
}
}  // namespace

std::unique_ptr<Element> Element::remove_child(Element* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  dirty_layout();
  // The context and the document drop their raw pointers before ownership leaves, as the caller
  // may destroy the returned subtree at once.
  forget_subtree(context(), child);
  if (Document* d = owner_document()) d->unlist_subtree(child);
  // Read now, because set_parent below resets the internal flag and the count must drop for
  // ordinary children only.
  const bool was_dom = !child->internal_;
  std::unique_ptr<Element> out = std::move(*it);
  children_.erase(it);
  if (was_dom) --dom_child_count_;
  out->set_parent(nullptr, false);
  // Called once the child is out of the vector and has no parent, so an override sees the tree as
  // it will stay.
  on_child_removed(out.get());
  return out;
}

void Element::remove_all_children(bool include_internal) {
  // Works from the back, so few elements shift. remove_child lowers dom_child_count_, which is
  // what ends the loop when internal children are kept.
  while (include_internal ? !children_.empty() : dom_child_count_ > 0) {
    Element* c = include_internal ? children_.back().get() : children_[dom_child_count_ - 1].get();
    remove_child(c);
  }
}

// Depth first in document order, so the first match wins when an id occurs twice. The element
// itself and internal children are not searched.
Element* Element::find_by_id(std::string_view id) {
  if (id.empty()) return nullptr;
  for (std::size_t i = 0; i < dom_child_count_; ++i) {
    Element* c = children_[i].get();
    if (c->id_ == id) return c;
    if (Element* f = c->find_by_id(id)) return f;
  }
  return nullptr;
}

void Element::find_by_tag(std::string_view tag, std::vector<Element*>& out) {
  for (std::size_t i = 0; i < dom_child_count_; ++i) {
    Element* c = children_[i].get();
    if (c->tag_ == tag) out.push_back(c);
    c->find_by_tag(tag, out);
  }
}

// Starts at the parent, so an element is not its own ancestor, and null gives false.
bool Element::is_ancestor_of(const Element* other) const {
  for (const Element* e = other ? other->parent_ : nullptr; e; e = e->parent_)
    if (e == this) return true;
  return false;
}

// --- Attributes --------------------------------------------------------------------------

void Element::set_attribute(std::string_view name, std::string_view value) {
  auto it = std::find_if(attributes_.begin(), attributes_.end(), [&](const auto& a) { return a.first == name; });
  if (it != attributes_.end()) {
    // An unchanged value causes no restyle and no on_attribute_change call.
    if (it->second == value) return;
    it->second = value;
  } else {
    attributes_.emplace_back(std::string(name), std::string(value));
  }
  // id_ is a copy of the attribute used for lookups and must follow it here and in
  // remove_attribute.
  if (name == "id") id_ = value;
  else if (name == "class") sync_classes_from_attribute();
  else if (name == "style") {
    std::vector<Declaration> decls;
    parse_declaration_block(value, decls);
    // Inline declarations land in the same local_ list as properties set from code, so whichever
    // is set last holds.
    for (auto& d : decls) set_property(d.id, d.property);
  }
  // Classes and inline styles only restyle; other attributes may change what an element
  // shows (an image source, a value), so they also lay out again.
  if (name == "class" || name == "style") dirty_restyle();
  else dirty_style();
  on_attribute_change({std::string(name)});
}

void Element::remove_attribute(std::string_view name) {
  auto it = std::find_if(attributes_.begin(), attributes_.end(), [&](const auto& a) { return a.first == name; });
  if (it == attributes_.end()) return;
  attributes_.erase(it);
  if (name == "id") id_.clear();
  else if (name == "class") classes_.clear();
  if (name == "class" || name == "style") dirty_restyle();
  else dirty_style();
  on_attribute_change({std::string(name)});
}

const std::string* Element::get_attribute(std::string_view name) const {
  for (const auto& a : attributes_)
    if (a.first == name) return &a.second;
  return nullptr;
}

// Rebuilds the list from the attribute, split at white space and without duplicates: "a  b a"
// gives a, b.
void Element::sync_classes_from_attribute() {
  classes_.clear();
  const std::string* v = get_attribute("class");
  if (!v) return;
  std::string_view s = *v;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) {
      std::string c(s.substr(i, j - i));
      if (std::find(classes_.begin(), classes_.end(), c) == classes_.end()) classes_.push_back(std::move(c));
    }
    i = j;
  }
}

// Builds a new class attribute and stores it through set_attribute, which rebuilds classes_, so
// list and attribute agree. Turning a off in "a b" stores "b".
void Element::set_class(std::string_view name, bool on) {
  const bool has = is_class_set(name);
  if (has == on) return;
  std::string joined;
  for (const auto& c : classes_) {
    if (!on && c == name) continue;
    if (!joined.empty()) joined += ' ';
    joined += c;
  }
  if (on) {
    if (!joined.empty()) joined += ' ';
    joined += name;
  }
  set_attribute("class", joined);
}

bool Element::is_class_set(std::string_view name) const {
  return std::find(classes_.begin(), classes_.end(), name) != classes_.end();
}

// Pseudo classes are kept apart from the attributes, so they do not show up in inner_markup().
void Element::set_pseudo_class(std::string_view name, bool on) {
  auto it = std::find(pseudo_classes_.begin(), pseudo_classes_.end(), name);
  if ((it != pseudo_classes_.end()) == on) return;
  if (on) pseudo_classes_.emplace_back(name);
  else pseudo_classes_.erase(it);
  dirty_restyle();
}

bool Element::is_pseudo_class_set(std::string_view name) const {
  return std::find(pseudo_classes_.begin(), pseudo_classes_.end(), name) != pseudo_classes_.end();
}

// --- Local properties ----------------------------------------------------------------------

void Element::set_property(PropertyId id, const Property& property) {
  // Ids outside the real range must not enter local_, whose entries are taken as valid properties.
  if (id == PropertyId::Invalid || id >= PropertyId::Count) return;
  // local_ is sorted by id with one entry per id. The same search finds an existing entry or the
  // place that keeps the order, and the lookups below rely on it.
  auto it = std::lower_bound(local_.begin(), local_.end(), id, [](const auto& p, PropertyId i) { return p.first < i; });
  if (it != local_.end() && it->first == id) {
    if (it->second.same_value(property)) return;
    it->second = property;
  } else {
    local_.insert(it, {id, property});
  }
  dirty_restyle();
}

bool Element::set_property(std::string_view name, std::string_view value) {
  std::vector<Declaration> decls;
  // Parsing comes first, so rejected text leaves the element unchanged; a shorthand can yield
  // several declarations.
  if (!parse_declaration(name, value, decls)) return false;
  for (auto& d : decls) set_property(d.id, d.property);
  return true;
}

void Element::remove_property(PropertyId id) {
  auto it = std::lower_bound(local_.begin(), local_.end(), id, [](const auto& p, PropertyId i) { return p.first < i; });
  if (it == local_.end() || it->first != id) return;
  local_.erase(it);
  dirty_restyle();
}

bool Element::remove_property(std::string_view name) {
  std::vector<Declaration> decls;
  const PropertyId id = property_id(name);
  if (id != PropertyId::Invalid) {
    remove_property(id);
    return true;
  }
  // A shorthand: remove every longhand it names (the value is irrelevant, use a probe).
  static constexpr std::string_view probes[] = {"0", "0 0 0", "transparent", "visible"};
  // Stops at the first probe the parser accepts for this name; the declarations it yields name the
  // longhands to remove.
  for (auto probe : probes) {
    if (parse_declaration(name, probe, decls)) break;
  }
  // No probe fits, so the name is reported as not removable.
  if (decls.empty()) return false;
  for (const auto& d : decls) remove_property(d.id);
  return true;
}

const Property* Element::get_local_property(PropertyId id) const {
  auto it = std::lower_bound(local_.begin(), local_.end(), id, [](const auto& p, PropertyId i) { return p.first < i; });
  return it != local_.end() && it->first == id ? &it->second : nullptr;
}

// --- Markup ----------------------------------------------------------------------------------

void Element::set_inner_markup(std::string_view markup) {
  // Internal children stay, so replacing the content does not destroy the scroll bars.
  remove_all_children(false);
  parse_markup_fragment(markup, *this);
}

namespace {
// Writes elements recursively, with text and attribute values escaped so that they cannot be read
// back as tags.
void write_markup(const Element& e, std::string& out) {
  if (e.is_text()) {
    out += escape_markup(static_cast<const TextElement&>(e).text());
    return;
  }
  out += '<';
  out += e.tag();
  for (const auto& [k, v] : e.attributes()) {
    out += ' ';
    out += k;
    out += "=\"";
    out += escape_markup(v);
    out += '"';
  }
  if (e.child_count() == 0) {
    out += "/>";
    return;
  }
  out += '>';
  for (std::size_t i = 0; i < e.child_count(); ++i) write_markup(*e.child(i), out);
  out += "</";
  out += e.tag();
  out += '>';
}
// Joins the text in document order with no separator between elements.
void collect_text(const Element& e, std::string& out) {
  if (e.is_text()) out += static_cast<const TextElement&>(e).text();
  for (std::size_t i = 0; i < e.child_count(); ++i) collect_text(*e.child(i), out);
}
}  // namespace

std::string Element::inner_markup() const {
  std::string out;
  for (std::size_t i = 0; i < child_count(); ++i) write_markup(*child(i), out);
  return out;
}

std::string Element::text_content() const {
  std::string out;
  collect_text(*this, out);
  return out;
}

// --- Geometry -----------------------------------------------------------------------------------

Vector2f Element::absolute_offset(BoxArea area) const {
  Vector2f p = box_.offset;
  const Element* e = this;
  while (e->parent_) {
    const Element* par = e->parent_;
    // Parent scrolling moves ordinary children but not internal ones, which is why scroll bars
    // stay in place. A child at y 50 in a parent at y 100 scrolled by 30 ends up at 120.
    if (!e->internal_) p = p - par->scroll_.offset;
    p = p + par->box_.offset;
    e = par;
  }
  return p + box_.area_offset(area);
}

Element* Element::offset_parent() const {
  for (Element* e = parent_; e; e = e->parent_) {
    // Stops at the nearest ancestor that is not static, or at the root if there is none.
    if (e->computed_.position != kw::Static || !e->parent_) return e;
  }
  return nullptr;
}

float Element::offset_left() const {
  Element* op = offset_parent();
  if (!op) return box_.offset.x;
  // Measured from the inside of the parent's border; both positions are absolute, so scrolling in
  // between is included.
  return absolute_offset().x - op->absolute_offset(BoxArea::Padding).x;
}

float Element::offset_top() const {
  Element* op = offset_parent();
  if (!op) return box_.offset.y;
  return absolute_offset().y - op->absolute_offset(BoxArea::Padding).y;
}

float Element::client_width() const {
  // Padding box less a shown vertical bar: 200 with a bar of 12 gives 188. The limit at 0 covers
  // boxes narrower than the bar.
  return std::max(0.0f, box_.area_size(BoxArea::Padding).x - (scroll_.vertical_bar ? scroll_.bar_width : 0.0f));
}

float Element::client_height() const {
  return std::max(0.0f, box_.area_size(BoxArea::Padding).y - (scroll_.horizontal_bar ? scroll_.bar_height : 0.0f));
}

// Never less than the client size, so content that fits gives a scroll range of 0.
float Element::scroll_width() const { return std::max(client_width(), scroll_.content_extent.x); }
float Element::scroll_height() const { return std::max(client_height(), scroll_.content_extent.y); }

void Element::move_scroll(Vector2f v) {
  // Content of 500 in a client width of 200 can scroll by 300.
  const float max_x = std::max(0.0f, scroll_width() - client_width());
  const float max_y = std::max(0.0f, scroll_height() - client_height());
  // NaN and infinity become 0 first, because clamp would let NaN through into the layout.
  v.x = std::clamp(std::isfinite(v.x) ? v.x : 0.0f, 0.0f, max_x);
  v.y = std::clamp(std::isfinite(v.y) ? v.y : 0.0f, 0.0f, max_y);
  if (v == scroll_.offset) return;
  scroll_.offset = v;
  position_scrollbars(*this);
}

void Element::set_scroll_left(float v) {
  // Ends a running smooth scroll, which would otherwise pull the offset back to its target; the
  // context then drops the element in its next update.
  scroll_.smooth = false;
  move_scroll({v, scroll_.offset.y});
}

void Element::set_scroll_top(float v) {
  scroll_.smooth = false;
  move_scroll({scroll_.offset.x, v});
}

void Element::scroll_into_view_nearest(bool smooth) {
  // Instant scrolling first; for a smooth scroll the offsets found are the targets and the
  // old offsets are put back.
  std::vector<std::pair<Element*, Vector2f>> before;
  // Goes from the inside out and measures the element again for each ancestor, as the inner
  // scrolls have already moved it.
  for (Element* a = parent_; a; a = a->parent_) {
    const ComputedValues& c = a->computed_;
    if (!c.clips_x() && !c.clips_y()) continue;
    before.emplace_back(a, a->scroll_.smooth ? a->scroll_.smooth_target : a->scroll_.offset);
    // A running smooth scroll is measured from its target rather than from an offset it is only
    // passing through.
    if (a->scroll_.smooth) a->scroll_.offset = a->scroll_.smooth_target;
    const Vector2f me = absolute_offset();
    const Vector2f client = a->absolute_offset(BoxArea::Padding);
    const float cw = a->client_width(), ch = a->client_height();
    auto nearest = [](float lo, float hi, float vlo, float vhi) {
      // How far to scroll so that [lo, hi) shows inside [vlo, vhi).
      if (lo < vlo) return lo - vlo;
      // For 250..300 in a view of 0..200, min(100, 250) scrolls by 100, just enough to show the
      // end. For 50..400, which is too large for the view, min(200, 50) scrolls by 50 and lines up
      // the start.
      if (hi > vhi) return std::min(hi - vhi, lo - vlo);
      return 0.0f;
    };
    Vector2f to = a->scroll_.offset;
    if (c.clips_y()) to.y += nearest(me.y, me.y + box_.size.y, client.y, client.y + ch);
    if (c.clips_x()) to.x += nearest(me.x, me.x + box_.size.x, client.x, client.x + cw);
    a->move_scroll(to);
  }
  if (!smooth) return;
  Context* ctx = context();
  for (auto& [a, old] : before) {
    const Vector2f target = a->scroll_.offset;
    a->scroll_.offset = old;
    if (target == old) continue;
    a->scroll_.smooth = true;
    a->scroll_.smooth_target = target;
    if (ctx) ctx->add_smooth_scroll(a);
    // move_scroll has already placed the bars for the target, so they are put back to match the
    // restored offset.
    position_scrollbars(*a);
  }
}

Matrix2D Element::local_transform() const {
  const auto& prims = computed_.transform.primitives;
  if (prims.empty()) return {};
  // Transforms turn and scale about the centre of the border box: a 100 x 50 box at 10, 20 has its
  // origin at 60, 45.
  const Vector2f origin = absolute_offset() + Vector2f{box_.size.x * 0.5f, box_.size.y * 0.5f};
  Matrix2D m = Matrix2D::translate(origin.x, origin.y);
  const float dp = computed_.dp_ratio;
  auto length = [&](float v, Unit u, float base) {
    switch (u) {
      // Percentages refer to the element's own size, width for x and height for y.
      case Unit::Percent: return v * base / 100.0f;
      case Unit::Dp: return v * dp;
      case Unit::Em: return v * computed_.font_size;
      default: return v;
    }
  };
  // Each primitive is multiplied on the right, so the last one listed acts on a point first.
  for (const auto& p : prims) {
    switch (p.kind) {
      case TransformPrimitive::Kind::Translate2D:
        m = m * Matrix2D::translate(length(p.values[0], p.units[0], box_.size.x), length(p.values[1], p.units[1], box_.size.y));
        break;
      case TransformPrimitive::Kind::Scale2D: m = m * Matrix2D::scale(p.values[0], p.values[1]); break;
      case TransformPrimitive::Kind::Rotate2D:
        // Radians are converted, so about 1.5708 becomes 90; other units are taken as degrees.
        m = m * Matrix2D::rotate_degrees(p.units[0] == Unit::Rad ? p.values[0] * 180.0f / 3.14159265358979f : p.values[0]);
        break;
    }
  }
  return m * Matrix2D::translate(-origin.x, -origin.y);
}

Matrix2D Element::accumulated_transform() const {
  Matrix2D m = local_transform();
  for (const Element* e = parent_; e; e = e->parent_) {
    // Ancestors go on the left and so act after the element's own transform, the outermost last.
    if (!e->computed_.transform.primitives.empty()) m = e->local_transform() * m;
  }
  return m;
}

bool Element::is_visible() const {
  // Tests only this element's own visibility, while display is checked on all ancestors and the
  // document must be shown. An element without a document can still count as visible.
  if (computed_.visibility != kw::Visible) return false;
  for (const Element* e = this; e; e = e->parent_)
    if (!e->computed_.is_displayed()) return false;
  if (Document* d = owner_document(); d && !d->is_shown()) return false;
  return true;
}

// For changes that may alter size or content: asks for both a restyle and a layout. A detached
// element keeps just its restyle_ flag.
void Element::dirty_style() {
  restyle_ = true;
  if (Document* d = owner_document()) {
    d->list_for_restyle(this);
    d->mark_restyle();
    d->mark_layout_dirty();
  }
}

// For changes to style alone: layout is left to the result of compute_styles, which spares it when
// the styles do not need it.
void Element::dirty_restyle() {
  restyle_ = true;
  if (Document* d = owner_document()) {
    d->list_for_restyle(this);
    d->mark_restyle();
  }
}

void Element::dirty_layout() {
  if (Document* d = owner_document()) d->mark_layout_dirty();
}

// --- Text -----------------------------------------------------------------------------------------

TextElement::TextElement(std::string text) : Element("#text"), text_(std::move(text)) {}

void TextElement::set_text(std::string text) {
  // Setting the same text again costs nothing; new text needs a layout but no restyle.
  if (text == text_) return;
  text_ = std::move(text);
  dirty_layout();
}

}  // namespace tarvoui::engine
