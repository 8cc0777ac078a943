/*
 * Provides the `tarvo-color` element, which the engine creates by tag through a registered factory
 * and which recolours itself when an attribute named after a theme colour is reported.
 */
#include "tarvoui/color_element.hpp"

#include <array>
#include <memory>
#include <string_view>
#include <utility>

#include "tarvoui/element.hpp"
#include "tarvoui/engine/factory.hpp"
#include "tarvoui/theme.hpp"

namespace tarvoui {

ElementColor::ElementColor(std::string tag) : engine::Element(std::move(tag)) {
  set_property("display", "inline");
}

void ElementColor::on_attribute_change(const std::vector<std::string>& names) {
  engine::Element::on_attribute_change(names);
  static constexpr std::array<std::pair<std::string_view, ThemeColor>, 5> colours = {{
      {"primary", ThemeColor::Primary},
      {"secondary", ThemeColor::Secondary},
      {"warning", ThemeColor::Warning},
      {"danger", ThemeColor::Danger},
      {"success", ThemeColor::Success},
  }};
  // Only the attribute's name counts and its value is not read, so `warning` alone selects
  // ThemeColor::Warning. Names outside the table are ignored, and with several matches in one call
  // the last in `names` is applied last.
  for (const std::string& name : names) {
    for (const auto& [attribute, colour] : colours) {
      if (name != attribute) continue;
      tarvoui::Element wrapper(ResourceId{}, this);
      wrapper.set_color_theme(colour);
    }
  }
}

void register_color_element() {
  engine::register_element_kind("tarvo-color", [](std::string_view tag) -> std::unique_ptr<engine::Element> {
    return std::make_unique<ElementColor>(std::string(tag));
  });
}

void install_color_keywords() { register_theme_color_keywords(); }

}  // namespace tarvoui
