#pragma once
// Colour values in style sheets: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(), rgba(), the
// CSS basic names, "transparent", and names added by the application.

#include <functional>
#include <optional>
#include <string_view>

#include "tarvoui/engine/geometry.hpp"

namespace tarvoui::engine {

std::optional<Colourb> parse_colour(std::string_view text);

// Adds (or replaces) a colour keyword. Names are matched without regard to case.
// Registered keywords are looked up before the built-in names.
void register_colour_keyword(std::string_view name, Colourb colour);
void clear_colour_keywords();

// A resolver consulted for names that no table knows (after the registered keywords and
// the built-in names). The argument is the name in lower case. Empty to remove.
using ColourNameHook = std::function<std::optional<Colourb>(std::string_view lower_name)>;
void set_colour_name_hook(ColourNameHook hook);

}  // namespace tarvoui::engine
