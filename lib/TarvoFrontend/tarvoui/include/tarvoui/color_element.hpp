#pragma once
// "tarvo-color": an inline element whose attribute primary, secondary, warning, danger or
// success colours its text with that theme colour; and the palette names as colour keywords.

#include <string>
#include <vector>

#include "tarvoui/engine/element.hpp"

namespace tarvoui {

class ElementColor final : public engine::Element {
public:
  explicit ElementColor(std::string tag);
  void on_attribute_change(const std::vector<std::string>& names) override;
};

// Makes the engine build ElementColor for "tarvo-color" (safe to call again).
void register_color_element();
// The 93 palette names (any letter case) in every colour property of every sheet.
void install_color_keywords();

}  // namespace tarvoui
