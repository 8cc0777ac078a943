/*
 * Writes an element tree, or the computed values of one element, as plain text. dump_boxes walks
 * the tree depth first and gives each listed element a line with its name, absolute position and
 * size, followed by notes on scrolling, transforms and, on request, computed values. dump_computed
 * instead lists the properties one per line through computed_value_text and adds the box edges.
 * Both share the same number, colour and quoting helpers, so equal values read the same in either
 * output. Nothing here changes the elements, so styles and layout must be up to date before the
 * call.
 */
#include "tarvoui/engine/dump.hpp"

#include <cmath>
#include <cstdio>

#include "tarvoui/engine/property.hpp"

namespace tarvoui::engine {
namespace {

// Gives at most two decimals without trailing zeros: 12.50 becomes 12.5 and 3.00 becomes 3.
std::string num(float v) {
  // Without this, -0.004 would print as -0 and make equal layouts look different.
  if (std::abs(v) < 0.005f) v = 0.0f;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  std::string s = buf;
  // inf and nan print without a point, so the trimming is skipped for them.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::string colour(Colourb c) {
  char buf[24];
  // Needs 10 bytes with the terminator: the hash, eight hex digits and the null. Alpha is written
  // even when it is 255.
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
  return buf;
}

// Escapes line breaks and tabs so that a text node stays on a single line of the dump.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out + "\"";
}

// Appends only values that differ from a default-constructed ComputedValues, which keeps the lines
// short. A value missing from the line is therefore at its default or is not one of those tested
// here.
void computed_notes(const Element& e, std::string& out) {
  const ComputedValues& c = e.computed();
  static const ComputedValues init;
  auto kwname = [](PropertyId id, int v) {
    const auto& k = property_keywords(id);
    // A value outside the keyword table is written as a number instead of being used as an index.
    return v >= 0 && static_cast<std::size_t>(v) < k.size() ? std::string(k[static_cast<std::size_t>(v)]) : std::to_string(v);
  };
  if (c.display != init.display) out += " display=" + kwname(PropertyId::Display, c.display);
  if (c.position != init.position) out += " position=" + kwname(PropertyId::Position, c.position);
  if (c.visibility != init.visibility) out += " visibility=hidden";
  if (c.color != init.color) out += " color=" + colour(c.color);
  if (c.background_color != init.background_color) out += " background=" + colour(c.background_color);
  if (c.font_size != init.font_size) out += " font-size=" + num(c.font_size);
  if (c.font_weight != init.font_weight) out += " font-weight=" + std::to_string(c.font_weight);
  if (c.opacity != init.opacity) out += " opacity=" + num(c.opacity);
  if (c.flex_direction != init.flex_direction) out += " flex-direction=" + kwname(PropertyId::FlexDirection, c.flex_direction);
}

// Returning early drops the whole subtree, since the recursion sits at the end of this function.
void dump(const Element& e, int depth, const DumpOptions& o, std::string& out) {
  // Text nodes are exempt from this test; one under a hidden parent is still left out, because the
  // walk never gets past that parent.
  if (!o.hidden && !e.computed().is_displayed() && !e.is_text()) return;
  if (!o.internal && e.is_internal()) return;
  // Scroll bars are listed only while shown.
  if (e.is_internal() && e.parent() && (e.tag() == "scrollbarvertical" || e.tag() == "scrollbarhorizontal")) {
    const ScrollState& ps = e.parent()->scroll();
    // Whether a bar shows is kept in the scroll state of its parent, not on the bar element
    // itself.
    if (!(e.tag() == "scrollbarvertical" ? ps.vertical_bar : ps.horizontal_bar)) return;
  }
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  const Vector2f p = e.absolute_offset();
  const LayoutBox& b = e.box();
  if (e.is_text()) {
    const auto& t = static_cast<const TextElement&>(e);
    out += "#text " + quoted(t.text());
  } else {
    out += e.tag();
    if (!e.id().empty()) out += "#" + e.id();
    for (const auto& c : e.classes()) out += "." + c;
  }
  // The position is absolute, with ancestor scrolling taken off but transforms not applied; the
  // size is that of the border box.
  out += " " + num(p.x) + " " + num(p.y) + " " + num(b.size.x) + " " + num(b.size.y);
  const ScrollState& s = e.scroll();
  // Also written when no bar shows but the offset is not zero, as can happen with content scrolled
  // without bars.
  if (s.vertical_bar || s.horizontal_bar || s.offset.x != 0 || s.offset.y != 0) {
    out += " scroll=" + num(s.offset.x) + "," + num(s.offset.y) + " extent=" + num(e.scroll_width()) + "x" + num(e.scroll_height());
    if (s.vertical_bar) out += " vbar";
    if (s.horizontal_bar) out += " hbar";
  }
  // Only the element's own transform triggers this note, though the matrix written includes those
  // of its ancestors. Children of a transformed element get no note unless they have a transform
  // too.
  if (!e.computed().transform.primitives.empty()) {
    const Matrix2D m = e.accumulated_transform();
    out += " transform=[" + num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.e) + " " + num(m.f) + "]";
    // Screen bounds of the transformed border box.
    const Vector2f corners[4] = {m.apply(p), m.apply({p.x + b.size.x, p.y}), m.apply({p.x, p.y + b.size.y}),
                                 m.apply({p.x + b.size.x, p.y + b.size.y})};
    // Starting from the first corner avoids a made-up initial range. A 100 x 50 box turned by 90
    // degrees gives bounds of 50 x 100.
    float x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
    for (const auto& c : corners) {
      x0 = std::min(x0, c.x); y0 = std::min(y0, c.y);
      x1 = std::max(x1, c.x); y1 = std::max(y1, c.y);
    }
    out += " bounds=" + num(x0) + " " + num(y0) + " " + num(x1 - x0) + " " + num(y1 - y0);
  }
  if (o.computed && !e.is_text()) computed_notes(e, out);
  out += '\n';
  if (e.is_text() && o.text_lines) {
    for (const auto& l : static_cast<const TextElement&>(e).lines()) {
      out.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
      // Line positions are relative to the text element, so its absolute offset is added: an
      // element at y 40 with a line at 18 prints 58.
      out += "line " + quoted(l.text) + " " + num(p.x + l.position.x) + " " + num(p.y + l.position.y) + " " + num(l.width) + "\n";
    }
  }
  for (const auto& c : e.all_children()) dump(*c, depth + 1, o, out);
}

}  // namespace

// Gives the text form of one computed property. Keywords come from the same tables as in
// computed_notes, lengths carry their unit, and the four-part values are picked out of arrays by
// side or corner.
std::string computed_value_text(const ComputedValues& c, PropertyId id) {
  auto kw_name = [&](int v) {
    const auto& k = property_keywords(id);
    return v >= 0 && static_cast<std::size_t>(v) < k.size() ? std::string(k[static_cast<std::size_t>(v)]) : std::to_string(v);
  };
  auto len = [](const Length& l) {
    switch (l.type) {
      case Length::Type::Px: return num(l.value) + "px";
      case Length::Type::Percent: return num(l.value) + "%";
      case Length::Type::Auto: return std::string("auto");
      case Length::Type::None: return std::string("none");
    }
    // Reached only by a type outside the four cases above.
    return std::string();
  };
  // An explicit target wins; with none, the keyword flag tells auto from none.
  auto nav = [](const NavTarget& n) { return n.target.empty() ? std::string(n.keyword ? "auto" : "none") : n.target; };
  switch (id) {
    case PropertyId::Visibility: return kw_name(c.visibility);
    case PropertyId::Position: return kw_name(c.position);
    case PropertyId::Left: return len(c.left);
    case PropertyId::Top: return len(c.top);
    case PropertyId::Right: return len(c.right);
    case PropertyId::Bottom: return len(c.bottom);
    case PropertyId::Width: return len(c.width);
    case PropertyId::Height: return len(c.height);
    case PropertyId::MinWidth: return len(c.min_width);
    case PropertyId::MinHeight: return len(c.min_height);
    case PropertyId::MaxWidth: return len(c.max_width);
    case PropertyId::MaxHeight: return len(c.max_height);
    // Side arrays run top, right, bottom, left; padding, margin, border widths and border colours
    // share this order.
    case PropertyId::PaddingTop: return len(c.padding[0]);
    case PropertyId::PaddingRight: return len(c.padding[1]);
    case PropertyId::PaddingBottom: return len(c.padding[2]);
    case PropertyId::PaddingLeft: return len(c.padding[3]);
    case PropertyId::MarginTop: return len(c.margin[0]);
    case PropertyId::MarginRight: return len(c.margin[1]);
    case PropertyId::MarginBottom: return len(c.margin[2]);
    case PropertyId::MarginLeft: return len(c.margin[3]);
    case PropertyId::BorderTopWidth: return num(c.border_width[0]) + "px";
    case PropertyId::BorderRightWidth: return num(c.border_width[1]) + "px";
    case PropertyId::BorderBottomWidth: return num(c.border_width[2]) + "px";
    case PropertyId::BorderLeftWidth: return num(c.border_width[3]) + "px";
    case PropertyId::BorderTopColor: return colour(c.border_color[0]);
    case PropertyId::BorderRightColor: return colour(c.border_color[1]);
    case PropertyId::BorderBottomColor: return colour(c.border_color[2]);
    case PropertyId::BorderLeftColor: return colour(c.border_color[3]);
    // Corners run clockwise from the top left, so index 2 is the bottom right and index 3 the
    // bottom left.
    case PropertyId::BorderTopLeftRadius: return len(c.border_radius[0]);
    case PropertyId::BorderTopRightRadius: return len(c.border_radius[1]);
    case PropertyId::BorderBottomRightRadius: return len(c.border_radius[2]);
    case PropertyId::BorderBottomLeftRadius: return len(c.border_radius[3]);
    case PropertyId::BackgroundColor: return colour(c.background_color);
    case PropertyId::Color: return colour(c.color);
    case PropertyId::ImageColor: return colour(c.image_color);
    case PropertyId::Cursor: return quoted(c.cursor);
    case PropertyId::Opacity: return num(c.opacity);
    case PropertyId::Display: return kw_name(c.display);
    case PropertyId::JustifyContent: return kw_name(c.justify_content);
    case PropertyId::AlignItems: return kw_name(c.align_items);
    case PropertyId::AlignSelf: return kw_name(c.align_self);
    case PropertyId::FlexDirection: return kw_name(c.flex_direction);
    case PropertyId::FlexGrow: return num(c.flex_grow);
    case PropertyId::FlexShrink: return num(c.flex_shrink);
    case PropertyId::FlexBasis: return len(c.flex_basis);
    case PropertyId::OverflowX: return kw_name(c.overflow_x);
    case PropertyId::OverflowY: return kw_name(c.overflow_y);
    case PropertyId::FontSize: return num(c.font_size) + "px";
    case PropertyId::FontFamily: return quoted(c.font_family);
    case PropertyId::FontStyle: return c.font_style == FontStyle::Italic ? "italic" : "normal";
    case PropertyId::FontWeight: return std::to_string(c.font_weight);
    case PropertyId::LetterSpacing: return num(c.letter_spacing) + "px";
    case PropertyId::LineHeight: return num(c.line_height) + "px";
    case PropertyId::TextAlign: return kw_name(c.text_align);
    case PropertyId::WhiteSpace: return kw_name(c.white_space);
    case PropertyId::TextTransform: return kw_name(c.text_transform);
    case PropertyId::RowGap: return len(c.row_gap);
    case PropertyId::ColumnGap: return len(c.column_gap);
    case PropertyId::Drag: return kw_name(c.drag);
    case PropertyId::TabIndex: return kw_name(c.tab_index);
    case PropertyId::Focus: return kw_name(c.focus);
    case PropertyId::PointerEvents: return kw_name(c.pointer_events);
    // Navigation targets use the same clockwise order as the sides: up, right, down, left.
    case PropertyId::NavUp: return nav(c.nav[0]);
    case PropertyId::NavRight: return nav(c.nav[1]);
    case PropertyId::NavDown: return nav(c.nav[2]);
    case PropertyId::NavLeft: return nav(c.nav[3]);
    case PropertyId::Transform: return Property::transform(c.transform).to_string();
    case PropertyId::BoxSizing: return kw_name(c.box_sizing);
    // The number has no meaning while the auto flag is set, so the flag is tested first.
    case PropertyId::ZIndex: return c.z_index_auto ? "auto" : std::to_string(c.z_index);
    case PropertyId::Invalid:
    case PropertyId::Count: break;
  }
  // Invalid and Count are not real properties and give an empty string.
  return {};
}

std::string dump_computed(const Element& e) {
  std::string out;
  // Starts at 1, so the id with value 0 is not listed.
  for (std::size_t i = 1; i < property_count; ++i) {
    const auto id = static_cast<PropertyId>(i);
    out += std::string(property_name(id)) + ": " + computed_value_text(e.computed(), id) + "\n";
  }
  const LayoutBox& b = e.box();
  const Vector2f p = e.absolute_offset();
  // Written in the CSS order top, right, bottom, left.
  auto edges = [](const Edges& ed) { return num(ed.top) + " " + num(ed.right) + " " + num(ed.bottom) + " " + num(ed.left); };
  out += "box: " + num(p.x) + " " + num(p.y) + " " + num(b.size.x) + " " + num(b.size.y) + "\n";
  out += "margin: " + edges(b.margin) + "\nborder: " + edges(b.border) + "\npadding: " + edges(b.padding) + "\n";
  const Vector2f cs = b.content_size();
  out += "content: " + num(cs.x) + " " + num(cs.y) + "\n";
  return out;
}

std::string dump_boxes(const Element& root, const DumpOptions& options) {
  std::string out;
  // The root sits at depth 0, yet it passes the same filters as its children, so a hidden root can
  // give an empty string.
  dump(root, 0, options, out);
  return out;
}

}  // namespace tarvoui::engine
