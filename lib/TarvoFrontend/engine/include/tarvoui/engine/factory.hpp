#pragma once
// Element kinds: which class is made for a tag. Unregistered tags make a plain Element.

#include <functional>
#include <memory>
#include <string_view>

#include "tarvoui/engine/element.hpp"

namespace tarvoui::engine {

using ElementInstancer = std::function<std::unique_ptr<Element>(std::string_view tag)>;

// Registers (or replaces) the kind made for a tag; an empty instancer removes it.
void register_element_kind(std::string_view tag, ElementInstancer instancer);
std::unique_ptr<Element> make_element(std::string_view tag);

}  // namespace tarvoui::engine
