#pragma once
// The simplest widgets: a text element in one of four text styles, an SVG icon and an image.

#include <cstdint>
#include <string>
#include <string_view>

#include "tarvoui/element.hpp"

namespace tarvoui {

// Each bound to a typography row: Small 6, Normal 7, Large 4, Huge 2.
enum class LabelStyle : std::uint32_t { Small = 0, Normal = 1, Large = 2, Huge = 3 };
// The typography row of a style, or -1 for a value above 3.
int label_style_typography_row(LabelStyle style);

class Label : public Element {
public:
  // A style above 3 applies no typography (the inherited text properties stay).
  Label(ResourceId id, Element* parent, LabelStyle style);
  Label(ResourceId id, Element* parent, const std::string& text, LabelStyle style);
  // A typography row (0..7) applied directly.
  Label(ResourceId id, Element* parent, std::string_view text, std::size_t typography_row);
  std::string_view get_type_name() const override { return "Label"; }
};

class Svg : public Element {
public:
  Svg(ResourceId id, Element* parent, std::string_view path);
  std::string_view get_type_name() const override { return "Svg"; }
};

class Image : public Element {
public:
  Image(ResourceId id, Element* parent, std::string_view path);
  std::string_view get_type_name() const override { return "ImageView"; }
};

}  // namespace tarvoui
