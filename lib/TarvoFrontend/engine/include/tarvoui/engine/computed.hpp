#pragma once
// Computed values of one element after the cascade: lengths in dp and em are already in
// pixels, percentages stay percentages until layout knows the containing block.

#include <cstdint>
#include <string>

#include "tarvoui/engine/font_metrics.hpp"
#include "tarvoui/engine/geometry.hpp"
#include "tarvoui/engine/property.hpp"

namespace tarvoui::engine {

struct Length {
  enum class Type : std::uint8_t { Px, Percent, Auto, None };
  float value = 0.0f;
  Type type = Type::Px;

  static Length px(float v) { return {v, Type::Px}; }
  static Length auto_() { return {0.0f, Type::Auto}; }
  bool is_auto() const { return type == Type::Auto; }
  bool is_none() const { return type == Type::None; }
  bool is_definite() const { return type == Type::Px || type == Type::Percent; }
  // Pixels against a base (for percentages); fallback for auto and none.
  float resolve(float base, float fallback = 0.0f) const {
    switch (type) {
      case Type::Px: return value;
      case Type::Percent: return value * base / 100.0f;
      default: return fallback;
    }
  }
  friend bool operator==(const Length&, const Length&) = default;
};

// A navigation target: none, auto, or the id of another element.
struct NavTarget {
  int keyword = 0;  // 0 none, 1 auto; ignored when target is not empty
  std::string target;  // "#id" as written
  friend bool operator==(const NavTarget&, const NavTarget&) = default;
};

struct ComputedValues {
  // Keyword properties (values are the kw:: enumerations).
  std::uint8_t visibility = kw::Visible;
  std::uint8_t position = kw::Static;
  std::uint8_t display = kw::Inline;
  std::uint8_t justify_content = kw::JFlexStart;
  std::uint8_t align_items = kw::AStretch;
  std::uint8_t align_self = kw::SelfAuto;
  std::uint8_t flex_direction = kw::Row;
  std::uint8_t overflow_x = kw::OVisible;
  std::uint8_t overflow_y = kw::OVisible;
  std::uint8_t text_align = kw::Left;
  std::uint8_t white_space = kw::Normal;
  std::uint8_t text_transform = kw::TTNone;
  std::uint8_t box_sizing = kw::ContentBox;
  std::uint8_t drag = 0;
  std::uint8_t tab_index = 0;     // 0 none, 1 auto
  std::uint8_t focus = 1;         // 0 none, 1 auto
  std::uint8_t pointer_events = 1;
  FontStyle font_style = FontStyle::Normal;
  std::uint16_t font_weight = 400;

  Length left = Length::auto_(), top = Length::auto_(), right = Length::auto_(), bottom = Length::auto_();
  Length width = Length::auto_(), height = Length::auto_();
  // auto: 0, except for flex items, whose automatic minimum is their content size.
  Length min_width = Length::auto_(), min_height = Length::auto_();
  Length max_width{0, Length::Type::None}, max_height{0, Length::Type::None};
  Length padding[4];  // top, right, bottom, left
  Length margin[4];
  float border_width[4] = {0, 0, 0, 0};
  Colourb border_color[4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
  Length border_radius[4];  // top-left, top-right, bottom-right, bottom-left
  Length row_gap, column_gap;
  Length flex_basis = Length::auto_();
  float flex_grow = 0.0f;
  float flex_shrink = 1.0f;
  float opacity = 1.0f;
  bool z_index_auto = true;
  int z_index = 0;

  Colourb color{255, 255, 255, 255};
  Colourb background_color{0, 0, 0, 0};
  Colourb image_color{255, 255, 255, 255};

  float font_size = 12.0f;     // px
  std::string font_family;
  float letter_spacing = 0.0f; // px
  float line_height = 14.4f;   // px (a number multiplier is already applied)
  float line_height_number = 1.2f;  // the multiplier when written as a number, else 0

  std::string cursor;
  NavTarget nav[4];  // up, right, down, left
  Transform transform;

  // The density-independent pixel ratio in force when these values were computed.
  float dp_ratio = 1.0f;

  bool is_displayed() const { return display != kw::DisplayNone; }
  bool is_flex_container() const { return display == kw::Flex || display == kw::InlineFlex; }
  bool is_absolute() const { return position == kw::Absolute || position == kw::Fixed; }
  bool is_inline_level() const { return display == kw::Inline; }
  bool clips_x() const { return overflow_x != kw::OVisible; }
  bool clips_y() const { return overflow_y != kw::OVisible; }
  FontRequest font_request() const { return {font_family, font_size, font_weight, font_style}; }
};

// Whether two sets of values lay out the same (paint-only values such as colours,
// opacity, transforms and navigation are not compared).
bool same_layout(const ComputedValues& a, const ComputedValues& b);

}  // namespace tarvoui::engine
