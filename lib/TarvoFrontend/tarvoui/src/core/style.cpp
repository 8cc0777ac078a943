/*
 * Builds up a set of style properties for the UI engine, one entry per property id. The typed
 * setters convert this library's enums, units and theme colours into engine values and end in
 * set_property, so the last call for an id wins. Shorthands such as set_padding write each side
 * separately. Two things depend on earlier calls: transforms, where primitives of different kinds
 * gather in one list, and display, where remembered_display_ holds what show() brings back after
 * hide(). Enum values out of range are either ignored or replaced by a fallback, depending on the
 * setter.
 */
#include "tarvoui/style.hpp"

#include "tarvoui/element.hpp"

namespace tarvoui {

using engine::Property;
using engine::PropertyId;

engine::Unit to_engine_unit(Unit unit) {
  switch (unit) {
    case Unit::Px: return engine::Unit::Px;
    case Unit::Dp: return engine::Unit::Dp;
    case Unit::Percent: return engine::Unit::Percent;
  }
  return engine::Unit::Unknown;
}

// An alpha of -1 keeps the theme colour's own alpha. Any other value replaces it with its low
// eight bits: 128 gives 128, but 256 wraps to 0, so callers should stay within 0 to 255.
engine::Colourb theme_colour_with_alpha(ThemeColor c, int alpha) {
  engine::Colourb colour = get_theme_color(c);
  if (alpha != -1) colour.a = static_cast<std::uint8_t>(alpha & 0xFF);
  return colour;
}

namespace {
PropertyId nav_property(NavDirection d) {
  switch (d) {
    case NavDirection::Up: return PropertyId::NavUp;
    case NavDirection::Right: return PropertyId::NavRight;
    case NavDirection::Down: return PropertyId::NavDown;
    case NavDirection::Left: return PropertyId::NavLeft;
  }
  return PropertyId::Invalid;
}
}  // namespace

Style::Style(ResourceId id) : resource_id_(id) {}
Style::~Style() = default;

// An existing entry for the id is overwritten. Storing Display directly through this call leaves
// remembered_display_ as it was.
void Style::set_property(PropertyId id, const Property& property) { properties_[id] = property; }
void Style::remove_property(PropertyId id) { properties_.erase(id); }

void Style::set_length(PropertyId id, float v, Unit u) { set_property(id, Property(v, to_engine_unit(u))); }
void Style::set_keyword(PropertyId id, int keyword) { set_property(id, Property::keyword(keyword)); }
void Style::set_colour(PropertyId id, engine::Colourb c) { set_property(id, Property::colour(c)); }

// A direction outside the four names no property; nothing is stored for it.
void Style::set_nav_auto(NavDirection d) {
  if (PropertyId p = nav_property(d); p != PropertyId::Invalid) set_keyword(p, engine::kw::nav_auto);
}
void Style::set_nav_none(NavDirection d) {
  if (PropertyId p = nav_property(d); p != PropertyId::Invalid) set_keyword(p, engine::kw::none);
}
// Stores the target as an id selector: an element with id ok becomes "#ok". The text is built at
// the time of the call, so a later change of the element's id is not followed. A null target
// leaves any earlier value in place.
void Style::set_nav(NavDirection d, Element* target) {
  if (PropertyId p = nav_property(d); p != PropertyId::Invalid && target != nullptr)
    set_property(p, Property::string("#" + target->get_id()));
}
void Style::set_nav_manual(NavDirection d, std::string_view target) {
  if (PropertyId p = nav_property(d); p != PropertyId::Invalid) set_property(p, Property::string(std::string(target)));
}

// A value other than these two stores nothing, so an earlier visibility stays in force;
// set_position and set_pointer_events work the same way.
void Style::set_visibility(Visibility v) {
  if (v == Visibility::Visible) set_keyword(PropertyId::Visibility, engine::kw::Visible);
  else if (v == Visibility::Hidden) set_keyword(PropertyId::Visibility, engine::kw::Hidden);
}
void Style::set_position(Position p) {
  if (p == Position::Absolute) set_keyword(PropertyId::Position, engine::kw::Absolute);
  else if (p == Position::Relative) set_keyword(PropertyId::Position, engine::kw::Relative);
}
void Style::set_left(float v, Unit u) { set_length(PropertyId::Left, v, u); }
void Style::set_top(float v, Unit u) { set_length(PropertyId::Top, v, u); }
void Style::set_right(float v, Unit u) { set_length(PropertyId::Right, v, u); }
void Style::set_bottom(float v, Unit u) { set_length(PropertyId::Bottom, v, u); }
// Stores four separate properties, not one combined value. Order matters for callers: set_left
// after this changes the left side alone, while set_left before it is overwritten.
void Style::set_inset(float v, Unit u) {
  set_top(v, u);
  set_left(v, u);
  set_right(v, u);
  set_bottom(v, u);
}
void Style::set_width(float v, Unit u) { set_length(PropertyId::Width, v, u); }
void Style::set_height(float v, Unit u) { set_length(PropertyId::Height, v, u); }
void Style::set_width_auto() { set_keyword(PropertyId::Width, engine::kw::auto_); }
void Style::set_height_auto() { set_keyword(PropertyId::Height, engine::kw::auto_); }
void Style::set_min_width(float v, Unit u) { set_length(PropertyId::MinWidth, v, u); }
void Style::set_min_height(float v, Unit u) { set_length(PropertyId::MinHeight, v, u); }
void Style::set_max_width(float v, Unit u) { set_length(PropertyId::MaxWidth, v, u); }
void Style::set_max_height(float v, Unit u) { set_length(PropertyId::MaxHeight, v, u); }
void Style::set_padding(float v, Unit u) {
  set_padding_left(v, u);
  set_padding_top(v, u);
  set_padding_right(v, u);
  set_padding_bottom(v, u);
}
void Style::set_padding_left(float v, Unit u) { set_length(PropertyId::PaddingLeft, v, u); }
void Style::set_padding_top(float v, Unit u) { set_length(PropertyId::PaddingTop, v, u); }
void Style::set_padding_right(float v, Unit u) { set_length(PropertyId::PaddingRight, v, u); }
void Style::set_padding_bottom(float v, Unit u) { set_length(PropertyId::PaddingBottom, v, u); }
void Style::set_margin(float v, Unit u) {
  set_margin_left(v, u);
  set_margin_top(v, u);
  set_margin_right(v, u);
  set_margin_bottom(v, u);
}
void Style::set_margin_left(float v, Unit u) { set_length(PropertyId::MarginLeft, v, u); }
void Style::set_margin_top(float v, Unit u) { set_length(PropertyId::MarginTop, v, u); }
void Style::set_margin_right(float v, Unit u) { set_length(PropertyId::MarginRight, v, u); }
void Style::set_margin_bottom(float v, Unit u) { set_length(PropertyId::MarginBottom, v, u); }
void Style::set_margin_auto() {
  set_margin_left_auto();
  set_margin_top_auto();
  set_margin_right_auto();
  set_margin_bottom_auto();
}
void Style::set_margin_left_auto() { set_keyword(PropertyId::MarginLeft, engine::kw::auto_); }
void Style::set_margin_top_auto() { set_keyword(PropertyId::MarginTop, engine::kw::auto_); }
void Style::set_margin_right_auto() { set_keyword(PropertyId::MarginRight, engine::kw::auto_); }
void Style::set_margin_bottom_auto() { set_keyword(PropertyId::MarginBottom, engine::kw::auto_); }
void Style::set_border_width(float v, Unit u) {
  set_border_top_width(v, u);
  set_border_bottom_width(v, u);
  set_border_left_width(v, u);
  set_border_right_width(v, u);
}
void Style::set_border_left_width(float v, Unit u) { set_length(PropertyId::BorderLeftWidth, v, u); }
void Style::set_border_top_width(float v, Unit u) { set_length(PropertyId::BorderTopWidth, v, u); }
void Style::set_border_right_width(float v, Unit u) { set_length(PropertyId::BorderRightWidth, v, u); }
void Style::set_border_bottom_width(float v, Unit u) { set_length(PropertyId::BorderBottomWidth, v, u); }
void Style::set_border_radius(float v, Unit u) {
  set_border_top_left_radius(v, u);
  set_border_top_right_radius(v, u);
  set_border_bottom_left_radius(v, u);
  set_border_bottom_right_radius(v, u);
}
void Style::set_border_top_left_radius(float v, Unit u) { set_length(PropertyId::BorderTopLeftRadius, v, u); }
void Style::set_border_top_right_radius(float v, Unit u) { set_length(PropertyId::BorderTopRightRadius, v, u); }
void Style::set_border_bottom_left_radius(float v, Unit u) { set_length(PropertyId::BorderBottomLeftRadius, v, u); }
void Style::set_border_bottom_right_radius(float v, Unit u) { set_length(PropertyId::BorderBottomRightRadius, v, u); }
void Style::set_background_color(engine::Colourb c) { set_colour(PropertyId::BackgroundColor, c); }
void Style::set_border_color(engine::Colourb c) {
  set_border_top_color(c);
  set_border_bottom_color(c);
  set_border_left_color(c);
  set_border_right_color(c);
}
void Style::set_border_left_color(engine::Colourb c) { set_colour(PropertyId::BorderLeftColor, c); }
void Style::set_border_top_color(engine::Colourb c) { set_colour(PropertyId::BorderTopColor, c); }
void Style::set_border_right_color(engine::Colourb c) { set_colour(PropertyId::BorderRightColor, c); }
void Style::set_border_bottom_color(engine::Colourb c) { set_colour(PropertyId::BorderBottomColor, c); }
void Style::set_color(engine::Colourb c) { set_colour(PropertyId::Color, c); }
// The theme colour is looked up now and stored as a plain colour value; the style keeps no link to
// the ThemeColor it came from. Alpha follows theme_colour_with_alpha, so -1 keeps the theme's own.
void Style::set_background_color_theme(ThemeColor c, int a) { set_background_color(theme_colour_with_alpha(c, a)); }
void Style::set_border_color_theme(ThemeColor c, int a) { set_border_color(theme_colour_with_alpha(c, a)); }
void Style::set_border_left_color_theme(ThemeColor c, int a) { set_border_left_color(theme_colour_with_alpha(c, a)); }
void Style::set_border_top_color_theme(ThemeColor c, int a) { set_border_top_color(theme_colour_with_alpha(c, a)); }
void Style::set_border_bottom_color_theme(ThemeColor c, int a) {
  set_border_bottom_color(theme_colour_with_alpha(c, a));
}
void Style::set_color_theme(ThemeColor c, int a) { set_color(theme_colour_with_alpha(c, a)); }
void Style::set_image_color_theme(ThemeColor c, int a) {
  set_colour(PropertyId::ImageColor, theme_colour_with_alpha(c, a));
}
void Style::set_cursor(Cursor c) {
  if (c == Cursor::None) set_property(PropertyId::Cursor, Property::string(""));
  else if (c == Cursor::Pointer) set_property(PropertyId::Cursor, Property::string("pointer"));
}
void Style::set_opacity(float v) { set_property(PropertyId::Opacity, Property::number(v)); }
// The enum's number is used directly as the engine keyword, so both lists must keep the same
// order. The cast to unsigned turns a negative value into a huge one, so a single test catches
// both ends; anything from 14 up becomes 1.
void Style::set_display(Display d) {
  const auto value = static_cast<std::uint32_t>(d) >= 14 ? 1u : static_cast<std::uint32_t>(d);
  set_keyword(PropertyId::Display, static_cast<int>(value));
  // 0 is what hide() stores, so it must not be remembered: after set_display with value 4 and then
  // 0, show() still returns to 4.
  if (value != 0) remembered_display_ = value;
}
// Like set_display, passes the enum's number on as the keyword, but falls back to 0 from 6 up. The
// setters below that cast the same way differ only in property and limit, and the limit must move
// when the enum gains a value.
void Style::set_justify_content(JustifyContent j) {
  const auto v = static_cast<std::uint32_t>(j);
  set_keyword(PropertyId::JustifyContent, v >= 6 ? 0 : static_cast<int>(v));
}
void Style::set_flex_grow(float v) { set_property(PropertyId::FlexGrow, Property::number(v)); }
void Style::set_flex_shrink(float v) { set_property(PropertyId::FlexShrink, Property::number(v)); }
void Style::set_flex_basis(float v, Unit u) { set_length(PropertyId::FlexBasis, v, u); }
void Style::set_flex_basis_auto() { set_keyword(PropertyId::FlexBasis, engine::kw::auto_); }
// Basis is written as well, so a basis set earlier is replaced by auto. Call set_flex_basis
// afterwards, or use the four-argument form, to keep a fixed basis.
void Style::set_flex(float grow, float shrink) {
  set_flex_grow(grow);
  set_flex_shrink(shrink);
  set_flex_basis_auto();
}
void Style::set_flex(float grow, float shrink, float basis, Unit u) {
  set_flex_grow(grow);
  set_flex_shrink(shrink);
  set_flex_basis(basis, u);
}
// Each direction is mapped by name, so the enum's numbers need not match the engine's. An unlisted
// value matches no case and leaves the property as it was.
void Style::set_flex_direction(FlexDirection d) {
  switch (d) {
    case FlexDirection::Row: set_keyword(PropertyId::FlexDirection, engine::kw::Row); break;
    case FlexDirection::Column: set_keyword(PropertyId::FlexDirection, engine::kw::Column); break;
    case FlexDirection::RowReverse: set_keyword(PropertyId::FlexDirection, engine::kw::RowReverse); break;
    case FlexDirection::ColumnReverse: set_keyword(PropertyId::FlexDirection, engine::kw::ColumnReverse); break;
  }
}
void Style::set_align_items(AlignItems a) {
  const auto v = static_cast<std::uint32_t>(a);
  set_keyword(PropertyId::AlignItems, v >= 5 ? 0 : static_cast<int>(v));
}
void Style::set_overflow(Overflow o) {
  set_overflow_x(o);
  set_overflow_y(o);
}
void Style::set_overflow_x(Overflow o) {
  const auto v = static_cast<std::uint32_t>(o);
  set_keyword(PropertyId::OverflowX, v >= 4 ? 0 : static_cast<int>(v));
}
void Style::set_overflow_y(Overflow o) {
  const auto v = static_cast<std::uint32_t>(o);
  set_keyword(PropertyId::OverflowY, v >= 4 ? 0 : static_cast<int>(v));
}
void Style::set_font_size(float v, Unit u) { set_length(PropertyId::FontSize, v, u); }
void Style::set_letter_spacing(float v, Unit u) { set_length(PropertyId::LetterSpacing, v, u); }
void Style::set_line_height(float v, Unit u) { set_length(PropertyId::LineHeight, v, u); }
void Style::set_font_style(FontStyle s) {
  if (s == FontStyle::Normal) set_keyword(PropertyId::FontStyle, 0);
  else if (s == FontStyle::Italic) set_keyword(PropertyId::FontStyle, 1);
}
// Only the low 16 bits are kept: 700 stays 700, while 65936 becomes 400. The number itself is the
// keyword; it is not checked against usual font weights.
void Style::set_font_weight(std::uint32_t weight) { set_keyword(PropertyId::FontWeight, static_cast<int>(weight & 0xFFFF)); }
// A text value with no unit, as the mod interface passes it; the cascade reads the text.
void Style::set_font_family(std::string_view family) {
  Property p;
  p.value = std::string(family);
  set_property(PropertyId::FontFamily, p);
}
void Style::set_text_align(TextAlign a) {
  const auto v = static_cast<std::uint32_t>(a);
  set_keyword(PropertyId::TextAlign, v >= 4 ? 0 : static_cast<int>(v));
}
void Style::set_white_space(WhiteSpace w) {
  const auto v = static_cast<std::uint32_t>(w);
  set_keyword(PropertyId::WhiteSpace, v >= 5 ? 0 : static_cast<int>(v));
}
void Style::set_text_transform(TextTransform t) {
  const auto v = static_cast<std::uint32_t>(t);
  set_keyword(PropertyId::TextTransform, v >= 4 ? 0 : static_cast<int>(v));
}
void Style::set_gap(float v, Unit u) {
  set_row_gap(v, u);
  set_column_gap(v, u);
}
void Style::set_row_gap(float v, Unit u) { set_length(PropertyId::RowGap, v, u); }
void Style::set_column_gap(float v, Unit u) { set_length(PropertyId::ColumnGap, v, u); }
void Style::set_drag(Drag d) {
  const auto v = static_cast<std::uint32_t>(d);
  set_keyword(PropertyId::Drag, v >= 5 ? 0 : static_cast<int>(v));
}
void Style::set_tab_index(TabIndex t) { set_keyword(PropertyId::TabIndex, t == TabIndex::Auto ? 1 : 0); }
void Style::set_tab_index_auto() { set_keyword(PropertyId::TabIndex, 1); }
void Style::set_tab_index_none() { set_keyword(PropertyId::TabIndex, 0); }
void Style::set_focus(bool focusable) { set_keyword(PropertyId::Focus, focusable ? 1 : 0); }
void Style::set_pointer_events(PointerEvents p) {
  if (p == PointerEvents::None) set_keyword(PropertyId::PointerEvents, 0);
  else if (p == PointerEvents::Auto) set_keyword(PropertyId::PointerEvents, 1);
}
// Copies a whole typography row, so every one of its five values overwrites what was set before,
// and an earlier italic does not linger. Font family and colour are not part of a row and stay as
// they are.
void Style::apply_label_style(const Typography& row) {
  set_property(PropertyId::FontSize, Property::dp(row.font_size));
  set_property(PropertyId::LetterSpacing, Property::dp(row.letter_spacing));
  set_property(PropertyId::LineHeight, Property::dp(row.line_height));
  set_keyword(PropertyId::FontWeight, static_cast<int>(row.font_weight & 0xFFFF));
  set_font_style(row.italic != 0 ? FontStyle::Italic : FontStyle::Normal);
}

// Merges one primitive into the Transform property. A primitive of the same kind is replaced where
// it stands; a new kind goes to the end. So translate, scale and then translate again leaves the
// new translate first and scale second. The list keeps the order in which each kind was first
// used, and as transforms do not commute, that order affects the result.
void Style::set_transform_primitive(const engine::TransformPrimitive& p) {
  engine::Transform t;
  // The old list is copied first because set_property replaces the whole value; without this,
  // setting a scale would drop an existing translation. A stored value that is not a transform
  // yields null, and the list starts empty.
  if (auto it = properties_.find(PropertyId::Transform); it != properties_.end()) {
    if (const engine::Transform* old = it->second.as_transform()) t = *old;
  }
  bool replaced = false;
  for (auto& prim : t.primitives) {
    if (prim.kind == p.kind) {
      prim = p;
      replaced = true;
    }
  }
  if (!replaced) t.primitives.push_back(p);
  set_property(PropertyId::Transform, Property::transform(std::move(t)));
}
void Style::set_translate_2d(float x, float y, Unit u) {
  engine::TransformPrimitive p;
  p.kind = engine::TransformPrimitive::Kind::Translate2D;
  p.values[0] = x;
  p.values[1] = y;
  p.units[0] = p.units[1] = to_engine_unit(u);
  set_transform_primitive(p);
}
void Style::set_scale_2d(float x, float y) {
  engine::TransformPrimitive p;
  p.kind = engine::TransformPrimitive::Kind::Scale2D;
  p.values[0] = x;
  p.values[1] = y;
  p.units[0] = p.units[1] = engine::Unit::Number;
  set_transform_primitive(p);
}
// Sets an absolute angle: 30 followed by 45 leaves 45, not 75.
void Style::set_rotation(float degrees) {
  engine::TransformPrimitive p;
  p.kind = engine::TransformPrimitive::Kind::Rotate2D;
  p.values[0] = degrees;
  p.units[0] = p.units[1] = engine::Unit::Deg;
  set_transform_primitive(p);
}

// Reports only what this style itself stores. No entry, or a number outside 0 to 13, counts as
// Block; an entry that is not a keyword counts as None, which matches hide() treating it as
// already hidden.
Display Style::get_display() const {
  auto it = properties_.find(PropertyId::Display);
  if (it == properties_.end()) return Display::Block;
  const int* k = it->second.as_keyword();
  if (k == nullptr) return Display::None;
  if (*k >= 14 || *k < 0) return Display::Block;
  return static_cast<Display>(*k);
}

// Records the current display before storing 0, so show() can restore it. With no entry, or a
// number outside 0 to 13, the recorded value is 1, the same fallback as in set_display. For
// example, a stored 4 is recorded as 4 and replaced by 0.
void Style::hide() {
  std::uint32_t taken = 1;
  if (auto it = properties_.find(PropertyId::Display); it != properties_.end()) {
    const int* k = it->second.as_keyword();
    // Already hidden: returning here keeps the recorded value. Without it a second hide() would
    // record 0, and show() would then leave the element hidden.
    if (k == nullptr || *k == 0) return;
    taken = (*k >= 14 || *k < 0) ? 1u : static_cast<std::uint32_t>(*k);
  }
  remembered_display_ = taken;
  set_keyword(PropertyId::Display, 0);
}
// Goes through set_display, so the value is range-checked and stored again. Without a hide()
// before it, this writes the last non-zero display remembered, replacing one set in between by
// set_property.
void Style::show() { set_display(static_cast<Display>(remembered_display_)); }

}  // namespace tarvoui
