/*
 * Maps label styles to typography rows and builds the text, vector and picture elements on top of
 * Element, each fully set up by its constructor.
 */
#include "tarvoui/elements/label.hpp"

#include "tarvoui/theme.hpp"

namespace tarvoui {

int label_style_typography_row(LabelStyle style) {
  switch (style) {
    case LabelStyle::Small: return 6;
    case LabelStyle::Normal: return 7;
    case LabelStyle::Large: return 4;
    case LabelStyle::Huge: return 2;
  }
  // Reached for a value outside the enum; the constructor then applies no typography.
  return -1;
}

Label::Label(ResourceId id, Element* parent, LabelStyle style) : Element(id, parent, 0, "div", true) {
  const int row = label_style_typography_row(style);
  if (row >= 0) apply_label_style(get_typography(static_cast<std::size_t>(row)));
}

Label::Label(ResourceId id, Element* parent, const std::string& text, LabelStyle style) : Label(id, parent, style) {
  set_text(text);
}

Label::Label(ResourceId id, Element* parent, std::string_view text, std::size_t typography_row)
    : Element(id, parent, 0, "div", true) {
  // A row outside the table is skipped rather than looked up, and the text is still set with
  // whatever style the element inherits.
  if (typography_row < typography_count) apply_label_style(get_typography(typography_row));
  set_text(text);
}

Svg::Svg(ResourceId id, Element* parent, std::string_view path) : Element(id, parent, 0, "svg", false) {
  set_src(path);
}

Image::Image(ResourceId id, Element* parent, std::string_view path) : Element(id, parent, 0, "img", false) {
  set_src(path);
}

}  // namespace tarvoui
